"""A frontend of the field, python3-sane (SANE's Python binding, through Debian's libsane):
lists the devices, reads the options, and starts pages until the mailbox has no more,
writing each page as PNM. Prints one line per step for the test to check.

    /usr/bin/python3 python_sane_frontend.py DEVICE OUT_FOLDER
"""
import sys

import _sane
import sane


def main():
    device_name, out_folder = sys.argv[1], sys.argv[2]
    sane.init()
    print("devices", " ".join(sorted(d[0] for d in sane.get_devices())))
    dev = sane.open(device_name)
    for option in dev.get_options():
        _index, name, _title, _desc, _type, _unit, _size, cap, constraint = option
        if name:
            state = "inactive" if not _sane.OPTION_IS_ACTIVE(cap) else "active"
            settable = "settable" if _sane.OPTION_IS_SETTABLE(cap) else "read-only"
            print("option", name, state, settable, repr(constraint))
    dev.delete_after_transfer = False
    pages = 0
    for _attempt in range(10):
        try:
            dev.start()
        except _sane.error as error:
            print("start", error)
            if "out of documents" in str(error):
                break
            continue
        frame, last_frame, (width, lines), depth, _bytes_per_line = dev.get_parameters()
        image = dev.snap(no_cancel=True)
        pages += 1
        image.save("%s/page%d.pnm" % (out_folder, pages), "PPM")
        print("page", pages, frame, last_frame, depth, width, lines, image.size[0], image.size[1])
    dev.close()
    sane.exit()


if __name__ == "__main__":
    main()
