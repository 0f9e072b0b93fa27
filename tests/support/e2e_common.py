"""What the end-to-end harnesses of ovrank share: the program's texts, the
console's and the list's line ends, and the databases and lists they run it
on.

A name is bytes, or a str that stands for its Latin-1 bytes.
"""

import os

# --- the program's texts ------------------------------------------------------

BANNER = (
    "OVRANK 1.04 - Orvessa Satellite Database Sorting Utility\n"
    "\n"
    "Puts the satellites of OV.ORB in the order of the names in SATNAMES.LST.\n"
    "\n"
    "\n"
)
SCANNING = "Scanning OV.ORB, and creating SATNAMES.LST ...\n"
EXPORT_TEXT = (
    SCANNING +
    "\n"
    "SATNAMES.LST has been created.  Edit SATNAMES.LST with any text\n"
    "editor that creates plain ASCII files.  Rearrange the names in\n"
    "SATNAMES.LST to suit your needs, but make sure there is exactly\n"
    "one name on each line.  Then run this program again to incorporate\n"
    "the changes in the Orvessa satellite database.\n"
)
UPDATING = "Updating the Orvessa satellite database ...\n\n"
UPDATED = "\nOV.ORB has been updated.\nSATNAMES.LST file has been deleted.\n"
QUESTION = "Apply these changes to OV.ORB? [y/N] "
NOTHING_CHANGED = "Nothing was changed.\n"
NOTHING_CHANGED_LIST_KEPT = "Nothing was changed, and SATNAMES.LST is kept.\n"
LIST_KEPT_FOR_LATER = ("SATNAMES.LST is kept.  Run ovrank to apply it, or ovrank --edit to\n"
                       "edit it again.\n")
NO_TERMINAL_TO_ARRANGE = "There is no terminal to arrange the list on.  Nothing was changed.\n"
SWAPPED = "Swapped OV.ORB and OVORB.BAK.  Run ovrank --undo again to swap them back.\n"
FINISHED_SWAP = "Finished an interrupted ovrank --undo.\n"
TOOK_BACK_SWAP = "Took back an interrupted ovrank --undo.\n"
BUSY = "OV.ORB is being updated by another ovrank.  Aborting.\n"
SAME_FILE = "OVORB.BAK is the same file as OV.ORB.  Aborting.\n"


# --- line ends ----------------------------------------------------------------

def crlf(text):
    """The text as a console with CR LF line ends shows it, in bytes."""
    return text.replace("\n", "\r\n").encode("ascii")


def name_bytes(name):
    return name if isinstance(name, bytes) else name.encode("latin-1")


def list_bytes(names):
    """SATNAMES.LST with these names, one a line, each line ended by CR LF."""
    return b"".join(name_bytes(name) + b"\r\n" for name in names)


# --- databases ------------------------------------------------------------------

RECORD = 150  # bytes per slot of the test databases: 30005 bytes in all
SLOTS = 198


def make_database(names, record=RECORD):
    """A database with the given name in each slot (None: an empty slot).
    A named slot's other bytes differ from slot to slot, and its slot flag
    (byte 20) is 1, which the update clears in the second and later copies
    of a slot."""
    data = bytearray(5 + (2 + SLOTS) * record)
    data[0:5] = b"ORB\x01\x02"
    for i in range(5, 5 + 2 * record):
        data[i] = 0xA0 + i % 16
    for k, name in enumerate(names):
        if name is None:
            continue
        at = 5 + (2 + k) * record
        for i in range(20, record):
            data[at + i] = (k * 7 + i) % 251 + 1
        data[at + 20] = 1
        data[at:at + 20] = name_bytes(name)[:20].ljust(20, b"\0")
    return bytes(data)


# --- files ----------------------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def contents(directory):
    """Every file in the directory with its bytes."""
    return {name: read(os.path.join(directory, name)) for name in os.listdir(directory)}


def listing(directory):
    """Every entry with its inode, link count and bytes, to show that a run
    changed nothing, not even which names are one file."""
    result = {}
    for name in os.listdir(directory):
        st = os.lstat(os.path.join(directory, name))
        result[name] = (st.st_ino, st.st_nlink, read(os.path.join(directory, name)))
    return result
