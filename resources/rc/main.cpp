// kv_rc: compiles the resource script into C++ tables at build time.
//   kv_rc <script.rc> <output.cpp>
#include "resources/rc/RcEmitter.h"
#include "resources/rc/RcLexer.h"
#include "resources/rc/RcParser.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Exit status 2 means wrong arguments; 1 means a script fault or an output file that cannot be
// written.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_rc <script.rc> <output.cpp>\n");
        return 2;
    }
    try {
        const kv::rc::ResourceScript script = kv::rc::ParseScript(argv[1]);
        // The tables are built in memory first, so a CRcError thrown while parsing or emitting
        // leaves an existing output file as it was.
        std::ostringstream ss;
        kv::rc::EmitCpp(script, ss);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << ss.str();
        if (!out) {
            std::fprintf(stderr, "kv_rc: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const kv::rc::CRcError& e) {
        std::fprintf(stderr, "%s\n", e.strMessage.c_str());
        return 1;
    }
    return 0;
}
