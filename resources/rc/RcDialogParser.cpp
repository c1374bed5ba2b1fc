/*
 * Reads one dialog, menu, icon or bitmap statement from a token cursor and appends the result to
 * the ResourceScript. IsDialogOrMenuStatement tells from the type word whether a statement belongs
 * here; ParseDialogOrMenu must then be called with the cursor still on the id before that word.
 * CStatementParser works by recursive descent: small readers for numbers, styles, strings and
 * commas are combined into control, menu and image readers. An entry is built in a local object,
 * checked for duplicates and only then moved into the script, so an error, which leaves by
 * exception, adds no half-read entry.
 */
#include "resources/rc/RcDialogParser.h"

#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace kv::rc {
namespace {

// The value is 64 bits wide so that -1 and 0x80000000 both keep their sign and size; range checks
// and casts happen where a value is used.
struct NamedValue {
    std::string_view name;
    std::int64_t value;
};

// Names that resource scripts take from winuser.h, commctrl.h and the class library's
// afxres.h, with their values there.
// clang-format off
constexpr NamedValue kPredefined[] = {
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7},
    {"IDC_STATIC", -1}, {"ID_HELP", 0xE146},
    {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_VISIBLE", 0x10000000},
    {"WS_DISABLED", 0x08000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_STATICEDGE", 0x20000},
    {"WS_EX_APPWINDOW", 0x40000}, {"WS_EX_CONTEXTHELP", 0x400},
    {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80}, {"DS_FIXEDSYS", 0x8}, {"DS_3DLOOK", 0x4},
    {"DS_CENTER", 0x800}, {"DS_SHELLFONT", 0x48}, {"DS_CONTEXTHELP", 0x2000},
    {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
    {"BS_RADIOBUTTON", 4}, {"BS_GROUPBOX", 7}, {"BS_AUTORADIOBUTTON", 9},
    {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_UPPERCASE", 8},
    {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
    {"ES_READONLY", 0x800}, {"ES_NUMBER", 0x2000},
    {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_LEFTNOWORDWRAP", 0xC},
    {"SS_BITMAP", 0xE}, {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200},
    {"SS_REALSIZEIMAGE", 0x800}, {"SS_SUNKEN", 0x1000}, {"SS_ENDELLIPSIS", 0x4000},
    {"LVS_ICON", 0}, {"LVS_REPORT", 1}, {"LVS_SMALLICON", 2}, {"LVS_LIST", 3}, {"LVS_SINGLESEL", 4},
    {"LVS_SHOWSELALWAYS", 8}, {"LVS_SORTASCENDING", 0x10}, {"LVS_SORTDESCENDING", 0x20},
    {"LVS_NOSORTHEADER", 0x8000},
    {"PBS_SMOOTH", 1},
};
// clang-format on

// Window classes of the CONTROL statement.
constexpr std::pair<std::string_view, ControlKind> kClasses[] = {
    {"Button", ControlKind::Button},
    {"Edit", ControlKind::Edit},
    {"Static", ControlKind::Static},
    {"SysListView32", ControlKind::ListView},
    {"msctls_progress32", ControlKind::Progress},
};

// Together 0x50000000, the base style of every control read here. Since it is a default and not a
// forced value, NOT WS_VISIBLE can still remove a part of it.
constexpr std::uint32_t kChildVisible = 0x40000000 | 0x10000000;
constexpr std::uint32_t kTabStop = 0x00010000;
constexpr std::uint32_t kGroup = 0x00020000;
constexpr std::uint32_t kBorder = 0x00800000;
constexpr unsigned int kMfGrayed = 0x1;
constexpr unsigned int kMfDisabled = 0x2;
constexpr unsigned int kMfChecked = 0x8;
constexpr unsigned int kMfPopup = 0x10;
// The emitter tests this same bit, 0x800, to write a null text, so the two must stay equal.
constexpr unsigned int kMfSeparator = 0x800;

// A style expression: bits to set and bits that NOT takes away from the defaults.
struct Style {
    // Kept apart from dwNot because the defaults are not known while the expression is read.
    std::uint32_t dwSet = 0;
    std::uint32_t dwNot = 0;
    // Removal comes last, so NOT wins over a set bit wherever it stands in the expression. An
    // LTEXT default of 0x50020000 with NOT WS_GROUP becomes 0x50000000.
    std::uint32_t Apply(std::uint32_t dwDefault) const { return (dwDefault | dwSet) & ~dwNot; }
};

// Lives for a single statement. Token references are held while further tokens are read, so the
// cursor must keep a token it has handed out valid until the statement ends.
class CStatementParser {
public:
    CStatementParser(IRcCursor& cursor, ResourceScript& script) : m_c(cursor), m_script(script) { }

    void Parse()
    {
        // Peeked before Id() consumes it, so that later errors about the whole statement can point
        // at its first token.
        const Token& idToken = m_c.Peek();
        const unsigned int nId = Id();
        // Any word other than MENU, ICON and BITMAP is taken as a dialog, so the caller must have
        // checked the type with IsDialogOrMenuStatement.
        const Token& type = m_c.Next();
        if (type.text == "MENU")
            ParseMenu(nId, idToken);
        else if (type.text == "ICON" || type.text == "BITMAP")
            ParseImage(nId, idToken, type.text == "ICON" ? ImageKind::Icon : ImageKind::Bitmap);
        else
            ParseDialog(nId, idToken);
    }

private:
    // Being noreturn lets functions such as Symbol and Primary end in a call to it without
    // returning a value.
    [[noreturn]] void Fail(const Token& t, const std::string& strWhat) const
    {
        m_c.Fail(t, strWhat);
        throw CRcError{strWhat};  // not reached: the cursor throws with the place
    }
    bool IsWord(const Token& t, std::string_view word) const
    {
        // The kind is compared too, so a quoted "BEGIN" in a caption or text is not mistaken for
        // the keyword.
        return t.kind == TokenKind::Identifier && t.text == word;
    }
    bool IsPunct(const Token& t, std::string_view punct) const { return t.kind == TokenKind::Punct && t.text == punct; }
    bool IsBegin(const Token& t) const { return IsWord(t, "BEGIN") || IsPunct(t, "{"); }
    bool IsEnd(const Token& t) const { return IsWord(t, "END") || IsPunct(t, "}"); }

    std::int64_t Symbol(const Token& t) const
    {
        // The script's own symbols are asked first, so a definition there overrides the predefined
        // value of the same name.
        std::int64_t nValue = 0;
        if (m_c.LookUpSymbol(t.text, nValue))
            return nValue;
        for (const NamedValue& named : kPredefined) {
            if (named.name == t.text)
                return named.value;
        }
        Fail(t, "unknown symbol " + t.text);
    }

    std::int64_t Primary()
    {
        // Signs and ~ apply to the next primary only: -1 + 2 is 1. Parentheses lead back to
        // Expression, so nesting is limited only by the call stack.
        const Token& t = m_c.Next();
        if (t.kind == TokenKind::Number)
            return t.value;
        if (t.kind == TokenKind::Identifier)
            return Symbol(t);
        if (IsPunct(t, "(")) {
            const std::int64_t n = Expression();
            if (!IsPunct(m_c.Next(), ")"))
                Fail(t, "expected )");
            return n;
        }
        if (IsPunct(t, "-"))
            return -Primary();
        if (IsPunct(t, "~"))
            return ~Primary();
        Fail(t, "expected a number");
    }

    // Terms joined by | or +.
    std::int64_t Expression()
    {
        // Both operators have equal rank and are applied from left to right: 1 | 1 + 1 is (1 | 1)
        // + 1, which is 2 and not 3. The first token that is neither operator is left for the
        // caller.
        std::int64_t n = Primary();
        while (IsPunct(m_c.Peek(), "|") || IsPunct(m_c.Peek(), "+")) {
            const bool bOr = IsPunct(m_c.Next(), "|");
            const std::int64_t nTerm = Primary();
            n = bOr ? (n | nTerm) : (n + nTerm);
        }
        return n;
    }

    // Reads primaries, not whole expressions, because Expression would swallow the | and NOT must
    // cover just one term. Several bits can be removed at once with parentheses, as in NOT
    // (WS_GROUP | WS_TABSTOP); + is accepted only inside parentheses.
    Style StyleExpression()
    {
        Style style;
        for (;;) {
            if (IsWord(m_c.Peek(), "NOT")) {
                m_c.Next();
                style.dwNot |= static_cast<std::uint32_t>(Primary());
            } else {
                style.dwSet |= static_cast<std::uint32_t>(Primary());
            }
            if (!IsPunct(m_c.Peek(), "|"))
                return style;
            m_c.Next();
        }
    }

    int Int()
    {
        const Token& t = m_c.Peek();
        const std::int64_t n = Expression();
        // The range joins signed and unsigned 16-bit values, so both -1 and 65535 pass. Checking
        // before the cast keeps a large 64-bit result from being cut down unnoticed.
        if (n < -32768 || n > 65535)
            Fail(t, "value out of range");
        return static_cast<int>(n);
    }

    unsigned int Id()
    {
        const Token& t = m_c.Peek();
        const std::int64_t n = Expression();
        // Unlike Int, refuses negative values. Control ids go through ControlId instead, because
        // IDC_STATIC is -1.
        if (n < 0 || n > 0xFFFF)
            Fail(t, "identifier out of range (0 to 65535)");
        return static_cast<unsigned int>(n);
    }

    // A control identifier: -1 (IDC_STATIC) or 0 to 65535.
    int ControlId()
    {
        const Token& t = m_c.Peek();
        const std::int64_t n = Expression();
        if (n < -1 || n > 0xFFFF)
            Fail(t, "control identifier out of range");
        return static_cast<int>(n);
    }

    std::string Text()
    {
        const Token& t = m_c.Next();
        if (t.kind != TokenKind::String)
            Fail(t, "expected a string");
        return t.text;
    }

    void Comma()
    {
        const Token& t = m_c.Next();
        if (!IsPunct(t, ","))
            Fail(t, "expected ,");
    }

    // A comma that is found is also consumed, so a true answer commits the caller to reading
    // another argument.
    bool OptionalComma()
    {
        if (!IsPunct(m_c.Peek(), ","))
            return false;
        m_c.Next();
        return true;
    }

    // Whether another argument follows on this statement (a comma, then not a keyword that
    // starts the next statement).
    bool MoreArguments() { return OptionalComma(); }

    // Stops after the fourth number and leaves a following comma unread, since that comma tells
    // the caller whether optional arguments exist.
    void Rectangle(DialogControl& control)
    {
        control.x = Int();
        Comma();
        control.y = Int();
        Comma();
        control.cx = Int();
        Comma();
        control.cy = Int();
    }

    // The arguments are positional: an extended style can only follow a style. When both are
    // missing the empty Style objects still go through Apply, so the control gets exactly
    // dwDefault and an extended style of 0.
    void OptionalStyles(DialogControl& control, std::uint32_t dwDefault)
    {
        Style style;
        Style exStyle;
        if (MoreArguments()) {
            style = StyleExpression();
            if (MoreArguments())
                exStyle = StyleExpression();
        }
        control.dwStyle = style.Apply(dwDefault);
        control.dwExStyle = exStyle.Apply(0);
    }

    // LTEXT, PUSHBUTTON and the other "text, id, x, y, cx, cy [, style [, exstyle]]" forms.
    void TextControl(DialogEntry& dialog, ControlKind eKind, std::uint32_t dwDefault)
    {
        DialogControl control;
        control.eKind = eKind;
        control.strText = Text();
        Comma();
        control.nId = ControlId();
        Comma();
        Rectangle(control);
        OptionalStyles(control, dwDefault | kChildVisible);
        dialog.aControls.push_back(std::move(control));
    }

    void EditControl(DialogEntry& dialog)
    {
        // Has no text argument, so strText stays empty and the statement starts with the id. The
        // default style adds up to 0x50810000.
        DialogControl control;
        control.eKind = ControlKind::Edit;
        control.nId = ControlId();
        Comma();
        Rectangle(control);
        OptionalStyles(control, kChildVisible | kBorder | kTabStop);
        dialog.aControls.push_back(std::move(control));
    }

    // CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
    void GenericControl(DialogEntry& dialog)
    {
        DialogControl control;
        // The first argument is either a caption or the numeric id of a picture. Only one of
        // strText and nImageId is filled; the other keeps its default.
        if (m_c.Peek().kind == TokenKind::String)
            control.strText = Text();
        else
            control.nImageId = Id();
        Comma();
        control.nId = ControlId();
        Comma();
        const Token& classToken = m_c.Next();
        // Needed because eKind already defaults to Static, so an unknown class could not be told
        // from a real Static by the kind alone. The name must match in upper and lower case.
        bool bKnown = false;
        for (const auto& [name, kind] : kClasses) {
            if (classToken.text == name) {
                control.eKind = kind;
                bKnown = true;
            }
        }
        if (!bKnown)
            Fail(classToken, "unsupported control class " + classToken.text);
        Comma();
        // Required here and placed before the rectangle, unlike in the short forms, so
        // OptionalStyles cannot be used.
        const Style style = StyleExpression();
        Comma();
        Rectangle(control);
        Style exStyle;
        if (MoreArguments())
            exStyle = StyleExpression();
        // Neither tab stop nor group is implied: BS_AUTOCHECKBOX | WS_TABSTOP gives 0x50010003,
        // and without WS_TABSTOP it would be 0x50000003.
        control.dwStyle = style.Apply(kChildVisible);
        control.dwExStyle = exStyle.Apply(0);
        dialog.aControls.push_back(std::move(control));
    }

    void ParseControl(DialogEntry& dialog)
    {
        // Each short form differs just in kind and default bits. The low digit is the button or
        // static type from kPredefined, so CTEXT ends up as 0x50020001 and DEFPUSHBUTTON as
        // 0x50010001. GROUPBOX gets no tab stop.
        const Token& keyword = m_c.Next();
        const std::string& k = keyword.text;
        if (k == "LTEXT")
            TextControl(dialog, ControlKind::Static, 0x0 | kGroup);
        else if (k == "CTEXT")
            TextControl(dialog, ControlKind::Static, 0x1 | kGroup);
        else if (k == "RTEXT")
            TextControl(dialog, ControlKind::Static, 0x2 | kGroup);
        else if (k == "PUSHBUTTON")
            TextControl(dialog, ControlKind::Button, 0x0 | kTabStop);
        else if (k == "DEFPUSHBUTTON")
            TextControl(dialog, ControlKind::Button, 0x1 | kTabStop);
        else if (k == "CHECKBOX")
            TextControl(dialog, ControlKind::Button, 0x2 | kTabStop);
        else if (k == "AUTOCHECKBOX")
            TextControl(dialog, ControlKind::Button, 0x3 | kTabStop);
        else if (k == "GROUPBOX")
            TextControl(dialog, ControlKind::Button, 0x7);
        else if (k == "EDITTEXT")
            EditControl(dialog);
        else if (k == "CONTROL")
            GenericControl(dialog);
        else
            Fail(keyword, "unsupported control statement " + k);
    }

    void ParseDialog(unsigned int nId, const Token& idToken)
    {
        DialogEntry dialog;
        dialog.lang = m_c.CurrentLanguage();
        dialog.nId = nId;
        dialog.nLine = idToken.line;
        // Memory options before the rectangle mean nothing here.
        while (m_c.Peek().kind == TokenKind::Identifier &&
               (IsWord(m_c.Peek(), "DISCARDABLE") || IsWord(m_c.Peek(), "MOVEABLE") || IsWord(m_c.Peek(), "PURE") ||
                IsWord(m_c.Peek(), "PRELOAD") || IsWord(m_c.Peek(), "LOADONCALL")))
            m_c.Next();
        dialog.x = Int();
        Comma();
        dialog.y = Int();
        Comma();
        dialog.cx = Int();
        Comma();
        dialog.cy = Int();
        // Collected first and applied after the loop, because the default depends on whether a
        // FONT line appears, and that may come before or after STYLE.
        Style style;
        Style exStyle;
        bool bFont = false;
        // Options may come in any order, and a repeated one replaces the earlier value. The end of
        // input has to be tested inside, since it is not a BEGIN either.
        while (!IsBegin(m_c.Peek())) {
            const Token& option = m_c.Next();
            if (option.kind == TokenKind::End)
                Fail(idToken, "dialog without BEGIN");
            if (IsWord(option, "STYLE")) {
                style = StyleExpression();
            } else if (IsWord(option, "EXSTYLE")) {
                exStyle = StyleExpression();
            } else if (IsWord(option, "CAPTION")) {
                dialog.strCaption = Text();
            } else if (IsWord(option, "FONT")) {
                dialog.nPointSize = Int();
                Comma();
                dialog.strFontFace = Text();
                // Weight, italic and character set follow in DIALOGEX.
                while (OptionalComma())
                    Expression();
                bFont = true;
            } else if (IsPunct(option, ",")) {
                // DIALOGEX's optional help identifier after the rectangle.
                Expression();
            } else {
                Fail(option, "unsupported dialog option " + option.text);
            }
        }
        m_c.Next();
        // 0x40 is DS_SETFONT, added by a FONT line even if STYLE does not name it. Without FONT
        // the point size stays 8 and the face name empty.
        dialog.dwStyle = style.Apply(bFont ? 0x40U : 0U);
        dialog.dwExStyle = exStyle.Apply(0);
        while (!IsEnd(m_c.Peek())) {
            // Reports an unclosed dialog at its id; otherwise ParseControl would complain about an
            // unsupported statement at the end of the input.
            if (m_c.Peek().kind == TokenKind::End)
                Fail(idToken, "dialog without END");
            ParseControl(dialog);
        }
        m_c.Next();
        // The same id in another language is allowed and becomes a translation. Within one
        // language it would give two generated arrays the same name.
        for (const DialogEntry& other : m_script.aDialogs) {
            if (other.lang == dialog.lang && other.nId == nId)
                Fail(idToken, "dialog " + std::to_string(nId) + " defined twice in one language");
        }
        m_script.aDialogs.push_back(std::move(dialog));
    }

    // Calls itself for each POPUP, one level of BEGIN and END per call. The head token is the
    // menu's id or the POPUP keyword and serves only to place the error.
    void ParseMenuItems(std::vector<MenuItem>& aItems, const Token& head)
    {
        if (!IsBegin(m_c.Next()))
            Fail(head, "expected BEGIN");
        while (!IsEnd(m_c.Peek())) {
            const Token& keyword = m_c.Next();
            MenuItem item;
            if (IsWord(keyword, "POPUP")) {
                item.strText = Text();
                // The options stand between the text and BEGIN, so they must be read before the
                // recursive call. A popup's nId stays 0.
                item.nFlags = kMfPopup | MenuOptions();
                ParseMenuItems(item.aChildren, keyword);
            } else if (IsWord(keyword, "MENUITEM")) {
                if (IsWord(m_c.Peek(), "SEPARATOR")) {
                    m_c.Next();
                    // Takes neither text nor id nor options, so strText stays empty and nId 0.
                    item.nFlags = kMfSeparator;
                } else {
                    item.strText = Text();
                    Comma();
                    item.nId = Id();
                    item.nFlags = MenuOptions();
                }
            } else {
                // End of input lands here as well, because it is neither POPUP nor MENUITEM; this
                // also keeps the loop from running on without END.
                Fail(keyword, keyword.kind == TokenKind::End ? "menu without END" : "unexpected " + keyword.text);
            }
            aItems.push_back(std::move(item));
        }
        m_c.Next();
    }

    // GRAYED, INACTIVE, CHECKED ... after a menu entry, each after a comma or a blank.
    unsigned int MenuOptions()
    {
        unsigned int nFlags = 0;
        for (;;) {
            // Looks past a comma without consuming it, so when no known option follows, both
            // tokens remain unread for the caller. For ", GRAYED CHECKED" the first round takes
            // two tokens and the second one, giving 0x1 | 0x8 = 0x9.
            const std::size_t nAhead = IsPunct(m_c.Peek(), ",") ? 1 : 0;
            const Token& option = m_c.Peek(nAhead);
            unsigned int nFlag = 0;
            if (IsWord(option, "GRAYED"))
                nFlag = kMfGrayed;
            else if (IsWord(option, "INACTIVE"))
                nFlag = kMfDisabled;
            else if (IsWord(option, "CHECKED"))
                nFlag = kMfChecked;
            else if (IsWord(option, "HELP") || IsWord(option, "MENUBARBREAK") || IsWord(option, "MENUBREAK"))
                nFlag = 0;
            else
                return nFlags;
            if (nAhead == 1)
                m_c.Next();
            m_c.Next();
            nFlags |= nFlag;
        }
    }

    void ParseMenu(unsigned int nId, const Token& idToken)
    {
        MenuEntry menu;
        menu.lang = m_c.CurrentLanguage();
        menu.nId = nId;
        menu.nLine = idToken.line;
        // Skips words before the body, such as DISCARDABLE. BEGIN is an identifier itself and has
        // to be excluded, or it would be skipped too.
        while (m_c.Peek().kind == TokenKind::Identifier && !IsBegin(m_c.Peek()))
            m_c.Next();
        ParseMenuItems(menu.aItems, idToken);
        // Menus and dialogs are checked separately, so a menu may share its id with a dialog.
        for (const MenuEntry& other : m_script.aMenus) {
            if (other.lang == menu.lang && other.nId == nId)
                Fail(idToken, "menu " + std::to_string(nId) + " defined twice in one language");
        }
        m_script.aMenus.push_back(std::move(menu));
    }

    // "<id> ICON|BITMAP [options] "file"": the file's bytes, at most 4 MiB.
    void ParseImage(unsigned int nId, const Token& idToken, ImageKind eKind)
    {
        while (m_c.Peek().kind == TokenKind::Identifier)
            m_c.Next();
        const std::string strName = Text();
        const std::string strFile = m_c.CurrentFile();
        // The name is taken relative to the file that holds the statement: "ok.ico" in
        // app/res/main.rc opens app/res/ok.ico. If the file name has no slash, the path is
        // relative to the working directory.
        const std::size_t nSlash = strFile.find_last_of('/');
        const std::string strPath =
            (nSlash == std::string::npos ? std::string() : strFile.substr(0, nSlash + 1)) + strName;
        // Binary mode prevents newline translation, which would change the image bytes on Windows.
        std::ifstream in(strPath, std::ios::binary);
        if (!in)
            Fail(idToken, "cannot open " + strPath);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        ImageEntry image;
        image.eKind = eKind;
        image.nId = nId;
        image.strBytes = bytes.str();
        image.nLine = idToken.line;
        // Exactly 4194304 bytes are still accepted. The test for empty also covers a stream that
        // delivered nothing, since inserting an empty buffer merely sets the fail bit on bytes.
        if (image.strBytes.empty() || image.strBytes.size() > (4U << 20))
            Fail(idToken, strPath + ": empty or larger than 4 MiB");
        // Images carry no language, so kind and id alone must be unique over the whole script.
        for (const ImageEntry& other : m_script.aImages) {
            if (other.eKind == eKind && other.nId == nId)
                Fail(idToken, "image " + std::to_string(nId) + " defined twice");
        }
        m_script.aImages.push_back(std::move(image));
    }

    // Both are borrowed from the caller and must outlive the parser.
    IRcCursor& m_c;
    ResourceScript& m_script;
};

}  // namespace

bool IsDialogOrMenuStatement(const Token& type)
{
    // Looks at the type word alone and consumes nothing, so the caller has to peek beyond the id
    // to obtain this token.
    return type.kind == TokenKind::Identifier &&
        (type.text == "DIALOGEX" || type.text == "DIALOG" || type.text == "MENU" || type.text == "ICON" ||
         type.text == "BITMAP");
}

void ParseDialogOrMenu(IRcCursor& cursor, ResourceScript& script)
{
    // On return the cursor stands just behind the statement, and the script has gained one entry.
    CStatementParser(cursor, script).Parse();
}

}  // namespace kv::rc
