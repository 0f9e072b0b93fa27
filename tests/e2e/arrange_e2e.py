#!/usr/bin/env python3
"""End-to-end cases for ovrank --arrange on a pseudo-terminal.

Runs the built program in fresh directories with the pseudo-terminal as its
controlling terminal and as its standard streams, as a user's terminal
window would be (or, for job control, under an interactive shell on it).
What it writes goes through a terminal emulator (pyte), so that a case
waits for what a user would see and checks the screen, the files, the exit
status and the terminal's modes afterwards.

The jobs of a user on a full database are written here key by key, and
their key counts printed, so that the figures are measured, not claimed.

    python3 arrange_e2e.py --program build/ovrank

Exits with status 77, which CTest counts as skipped, when pyte (Debian's
python3-pyte) is not installed.
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

try:
    import pyte
except ImportError:
    print("skipped: the terminal emulator pyte is not installed for %s "
          "(on Debian: apt-get install python3-pyte)" % sys.executable)
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_common import (BANNER, NOTHING_CHANGED, NOTHING_CHANGED_LIST_KEPT, QUESTION,  # noqa: E402
                        SCANNING, UPDATING, contents, crlf, list_bytes, make_database, read,
                        write)

PROGRAM = None  # set by main()
WAIT_SECONDS = 20  # for any one thing to appear; only a failing case waits this long

DISCARD = "Discard your changes? [y/N] "
QUIT = "The arranger was quit.\n"

# What the arranger writes last on its way out, and as the job stops: plain
# text, pastes as they were, the text cursor shown, the main screen back.
CLOSING = b"\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?1049l"
START_HINT = "K/J move  Space tag  m move tagged  d delete  ? help"

# Keys as a terminal sends them.
ENTER = b"\r"
BACKSPACE = b"\x7f"
CTRL_C = b"\x03"
CTRL_Z = b"\x1a"
ESC = b"\x1b"

# Twelve satellites and two empty slots; one name holds a byte that is no
# ASCII character, which the screen shows as "?".
NAMES = [b"AO-10", b"UO-11", None, b"FO-29", b"ISS (ZARYA)", b"NOAA 19", None, b"METEOR-M 2",
         b"SO-50", b"AO-73", b"IO-86", b"RS-44", b"CAS-4\xb0A", b"XW-2A"]
SATELLITES = [name for name in NAMES if name is not None]


def program_environment(**more):
    return {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LC_ALL": "C", **more}


def set_window_size(fd, columns, lines):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))


def fresh_terminal_modes():
    """The modes that a new pseudo-terminal starts with: those the program
    found, and must leave behind."""
    master, slave = os.openpty()
    try:
        return termios.tcgetattr(slave)
    finally:
        os.close(slave)
        os.close(master)


ALTERNATE_SCREEN = 1049


class TwoBufferScreen(pyte.Screen):
    """pyte's screen with the alternate screen of private mode 1049, which
    pyte leaves out: entering it keeps the main screen and the cursor aside
    and clears the screen; leaving it brings both back. So whatever the
    program drew there and did not take away stays on the main screen."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.kept_main = None

    @property
    def on_alternate_screen(self):
        return self.kept_main is not None

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and ALTERNATE_SCREEN in modes and self.kept_main is None:
            lines = {y: dict(line) for y, line in self.buffer.items()}
            self.kept_main = (lines, self.cursor.x, self.cursor.y)
            self.erase_in_display(2)
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and ALTERNATE_SCREEN in modes and self.kept_main is not None:
            lines, x, y = self.kept_main
            self.kept_main = None
            self.buffer.clear()
            for row, line in lines.items():
                self.buffer[row].update(line)
            self.cursor.x, self.cursor.y = x, y
            self.dirty.update(range(self.lines))
        super().reset_mode(*modes, **kwargs)


class OnTerminal:
    """The program run on a pseudo-terminal of its own, seen through pyte."""

    def __init__(self, directory, args, columns=80, lines=24, environment=None, argv=None):
        self.screen = TwoBufferScreen(columns, lines)
        self.stream = pyte.ByteStream(self.screen)
        self.written = bytearray()  # all that the program wrote, as it wrote it
        self.ended = False  # the terminal's last user has closed it
        self.status = None
        argv = argv or [PROGRAM, *args]
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                set_window_size(0, columns, lines)
                os.chdir(directory)
                os.execve(argv[0], argv, environment or program_environment())
            finally:
                os._exit(127)

    def text(self):
        """The screen as lines of text, without blanks at their ends."""
        lines = [line.rstrip() for line in self.screen.display]
        while lines and not lines[-1]:
            lines.pop()
        return "\n".join(lines)

    def row(self, number):
        return self.screen.display[number].rstrip()

    def lit(self, number):
        """Whether the row is in reverse video, as the cursor's row is."""
        return self.screen.buffer[number][0].reverse

    def colour(self, row, column):
        """The colour of a character, as pyte names it ("brown" for yellow)."""
        return self.screen.buffer[row][column].fg

    def wait_for_arranger(self):
        """Until the arranger shows its top line and its counts."""
        self.wait_for("the arranger", lambda: self.screen.on_alternate_screen
                      and self.row(0).startswith("ovrank - OV.ORB:")
                      and any(line.startswith("Copied ") for line in self.screen.display))

    def line_of_cursor(self):
        """The cursor's line, as the top line gives it."""
        words = self.row(0).split("line ")[-1].split("/")
        return int(words[0].split()[-1])

    def read_some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # EIO: the program and everything it started are gone
            data = b""
        if not data:
            self.ended = True
        self.written += data
        self.stream.feed(data)

    def wait_for(self, what, check):
        """Reads until check() holds, for at most WAIT_SECONDS."""
        deadline = time.monotonic() + WAIT_SECONDS
        while not check():
            left = deadline - time.monotonic()
            if self.ended or left <= 0:
                raise AssertionError("%s never appeared; the screen shows:\n%s" % (what, self.text()))
            self.read_some(left)

    def wait_for_text(self, text):
        self.wait_for(repr(text), lambda: text in self.text())

    def wait_for_row(self, number, text):
        self.wait_for("row %d as %r" % (number, text), lambda: self.row(number) == text)

    def type(self, keys):
        os.write(self.fd, keys)

    def resize(self, columns, lines):
        self.screen.resize(lines, columns)
        set_window_size(self.fd, columns, lines)
        os.kill(self.pid, signal.SIGWINCH)

    def finish(self):
        """Reads to the end and waits for the program; its exit status, or
        minus the signal that ended it."""
        self.wait_for("the end of the program", lambda: self.ended)
        return self.reap()

    def hang_up(self):
        """Closes the terminal, as closing its window does; the program's
        exit status."""
        os.close(self.fd)
        self.fd = None
        return self.reap()

    def reap(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            if time.monotonic() > deadline:
                raise AssertionError("the program never ended")
            time.sleep(0.05)

    def modes(self):
        # On Linux the modes of a pseudo-terminal read through its master
        # are the slave's, and they outlast the slave's last close.
        return termios.tcgetattr(self.fd)

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except ChildProcessError:
                pass
        if self.fd is not None:
            os.close(self.fd)


def list_row(line, name, cursor=False, mark=" ", tagged=False):
    """A row of the list as the arranger shows it."""
    shown = "".join(chr(b) if 0x20 <= b <= 0x7E else "?" for b in name)
    return ("%s%s%3d %s %s" % ("*" if tagged else " ", ">" if cursor else " ", line, mark,
                               shown)).rstrip()


def counts(copied, dummies=0, deleted=0, duplicated=0):
    return "Copied %d, dummies %d, deleted %d, duplicated %d" % (copied, dummies, deleted, duplicated)


# --- a full database, and the jobs of a user on it -------------------------

# Ten favourites, each found by a few letters that no other name holds.
FAVOURITES = [(b"HUBBLE", "hubb"), (b"TIANGONG", "tiang"), (b"ISS (ZARYA)", "zary"),
              (b"SUOMI NPP", "suom"), (b"TERRA", "terra"), (b"AQUA", "aqua"),
              (b"LANDSAT 9", "sat 9"), (b"SENTINEL-2A", "el-2a"), (b"JASON-3", "jason"),
              (b"METOP-C", "op-c")]
FAVOURITE_LINES = [5, 23, 41, 77, 98, 120, 143, 160, 177, 190]
# Lines 50 to 57: a block in natural order.
BLOCK = [b"AO-7", b"AO-10", b"AO-27", b"AO-73", b"AO-92", b"FO-29", b"IO-86", b"SO-50"]
BLOCK_LINE = 50


def full_list():
    """198 names in the order of the list the jobs start from: the
    favourites and the block at their lines, the families around them."""
    families = ([b"NOAA %d" % n for n in range(6, 21)] + [b"GOES %d" % n for n in range(1, 19)] +
                [b"RS-44", b"PO-101", b"CAS-4A", b"CAS-4B"] + [b"XW-2%c" % c for c in b"ABCDEF"] +
                [b"STARLINK-%d" % n for n in range(1001, 1061)] +
                [b"IRIDIUM %d" % n for n in range(100, 141)])
    families += [b"COSMOS %d" % n for n in range(2400, 2400 + 198 - 10 - len(BLOCK) - len(families))]
    names = [None] * 198
    for (name, _), line in zip(FAVOURITES, FAVOURITE_LINES):
        names[line - 1] = name
    names[BLOCK_LINE - 1:BLOCK_LINE - 1 + len(BLOCK)] = BLOCK
    rest = iter(families)
    return [name if name is not None else next(rest) for name in names]


FULL = full_list()


def line_of(name, names=FULL):
    return names.index(name) + 1


def move_ten_to_the_top():
    # The favourites in the order wanted at the top; each found by its
    # letters and put at the top with t, the last wanted first.
    named = [FAVOURITES[i] for i in (7, 0, 9, 2, 6, 1, 8, 3, 5, 4)]
    keys = "".join("/%s\rt" % letters for _, letters in reversed(named)) + "\r"
    top = [name for name, _ in named]
    return FULL, keys, top + [name for name in FULL if name not in top]


def drop_twelve():
    # One alone at line 37, and eleven in a row from line 100 on.
    keys = "100G11d37Gd\r"
    gone = {FULL[36]} | set(FULL[99:110])
    return FULL, keys, [name for name in FULL if name not in gone]


def fix_the_case_of_four():
    wrong = [b"NOAA 19", b"GOES 16", b"IRIDIUM 120", b"COSMOS 2410"]
    start = [name.lower() if name in wrong else name for name in FULL]
    keys = "".join("%dG~" % line_of(name) for name in wrong) + "\r"
    return start, keys, FULL


def add_two_below_line_10():
    keys = "10GaSPARE 1\raSPARE 2\r\r"
    return FULL, keys, FULL[:10] + [b"SPARE 1", b"SPARE 2"] + FULL[10:]


def sort_a_block_of_eight():
    start = list(FULL)
    at = BLOCK_LINE - 1
    start[at:at + 8] = [BLOCK[i] for i in (3, 0, 6, 2, 5, 1, 7, 4)]
    keys = "%dGv7js\r" % BLOCK_LINE
    return start, keys, FULL


def undo_a_mistaken_sort():
    # The s is the mistake; the job is what puts it right.
    return FULL, "u\r", FULL


class ArrangeCase(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="ovrank-arrange-")
        self.work = os.path.join(self.base, "work")
        os.mkdir(self.work)
        self.database = make_database(NAMES)
        write(self.in_work("OV.ORB"), self.database)
        self.terminals = []

    def tearDown(self):
        for terminal in self.terminals:
            terminal.close()
        shutil.rmtree(self.base)

    def start_over(self, list_before=None):
        """The work directory as setUp left it, with this list in it if any."""
        shutil.rmtree(self.work)
        os.mkdir(self.work)
        write(self.in_work("OV.ORB"), self.database)
        if list_before is not None:
            write(self.in_work("SATNAMES.LST"), list_before)

    def in_work(self, name):
        return os.path.join(self.work, name)

    def arrange(self, *args, columns=80, lines=24, environment=None):
        """The program on a terminal of its own, once the arranger shows."""
        terminal = OnTerminal(self.work, args or ("--arrange",), columns, lines, environment)
        self.terminals.append(terminal)
        terminal.wait_for_arranger()
        return terminal

    def assert_given_back(self, terminal, modes):
        """The main screen is back, the text cursor shows, pastes are no
        longer bracketed, the text is plain, and the modes are these."""
        self.assertFalse(terminal.screen.on_alternate_screen)
        self.assertFalse(terminal.screen.cursor.hidden)
        written = bytes(terminal.written)
        self.assertEqual(written[written.rindex(b"\x1b[?2004"):][:8], b"\x1b[?2004l")
        self.assertIn(CLOSING, written)
        self.assertEqual(terminal.modes(), modes)

    def assert_terminal_restored(self, terminal, after_closing):
        """The terminal given back, with the program's banner at the top of
        the main screen, and after the arranger's closing sequence came
        only this plain text (when given)."""
        self.assert_given_back(terminal, fresh_terminal_modes())
        self.assertEqual(terminal.text().split("\n")[0], BANNER.split("\n")[0])
        written = bytes(terminal.written)
        if after_closing is not None:
            self.assertEqual(written[written.rindex(CLOSING) + len(CLOSING):], crlf(after_closing))

    def updated_elsewhere(self, names):
        """What a plain update of this list makes of the same database in a
        directory of its own: the database and the console output."""
        elsewhere = os.path.join(self.base, "elsewhere")
        os.mkdir(elsewhere)
        write(os.path.join(elsewhere, "OV.ORB"), self.database)
        write(os.path.join(elsewhere, "SATNAMES.LST"), list_bytes(names))
        run = subprocess.run([PROGRAM], cwd=elsewhere, env=program_environment(),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        return read(os.path.join(elsewhere, "OV.ORB")), run.stdout.decode("ascii")

    def answer_no(self, terminal):
        """Enter, then no at the question: the list as arranged is kept."""
        terminal.type(ENTER)
        terminal.wait_for_text(QUESTION.rstrip())
        terminal.type(b"n" + ENTER)
        self.assertEqual(terminal.finish(), 1)


class Arranged(ArrangeCase):
    def test_a_move_a_deletion_and_a_typo_are_applied_as_a_plain_update_of_that_list(self):
        terminal = self.arrange()
        self.assertEqual(terminal.row(0), "ovrank - OV.ORB: 12 satellites, list: 12 lines   line 1/12" +
                         " " * 15 + "? help")
        self.assertEqual(terminal.row(11), list_row(11, b"CAS-4\xb0A"))
        self.assertEqual(terminal.row(23), START_HINT)
        # Each key, then what it shows once it has been taken.
        steps = [
            (b"J", 2, list_row(2, b"AO-10", cursor=True)),
            (b"j", 3, list_row(3, b"FO-29", cursor=True)),
            (b"d", 22, counts(11, deleted=1)),
            (b"e", 23, "Edit: ISS (ZARYA)"),
            (BACKSPACE * 2 + b"Y)", 23, "Edit: ISS (ZARYY)"),
            (ENTER, 3, list_row(3, b"ISS (ZARYY)", cursor=True, mark="+")),
        ]
        for keys, row, shown in steps:
            terminal.type(keys)
            terminal.wait_for_row(row, shown)
        self.assertEqual(terminal.row(22), counts(10, dummies=1, deleted=2))
        self.assertEqual(terminal.row(1), list_row(1, b"UO-11"))
        self.assertEqual([terminal.lit(row) for row in (2, 3, 4)], [False, True, False])

        final = [b"UO-11", b"AO-10", b"ISS (ZARYY)"] + SATELLITES[4:]
        expected, plain_output = self.updated_elsewhere(final)
        report = plain_output[len(BANNER + UPDATING):].split("\nOV.ORB has been updated.")[0]
        terminal.type(ENTER)
        terminal.wait_for_text(QUESTION.rstrip())
        # The question stands on the main screen, after the report of the list
        # as arranged, which is the list on disk.
        self.assertFalse(terminal.screen.on_alternate_screen)
        self.assertEqual(read(self.in_work("SATNAMES.LST")), list_bytes(final))
        self.assertEqual(read(self.in_work("OV.ORB")), self.database)
        terminal.type(b"y" + ENTER)
        self.assertEqual(terminal.finish(), 0)
        on_screen = BANNER + SCANNING + report + "\n" + QUESTION + "y\n" + plain_output[len(BANNER):]
        self.assertEqual(terminal.text(), on_screen.rstrip("\n"))
        self.assertEqual(read(self.in_work("OV.ORB")), expected)
        self.assertEqual(read(self.in_work("OVORB.BAK")), self.database)
        self.assertEqual(sorted(os.listdir(self.work)), ["OV.ORB", "OVORB.BAK"])
        self.assert_terminal_restored(terminal, report + "\n" + QUESTION + "y\n" +
                                      plain_output[len(BANNER):])

    def test_pasted_lines_are_names_never_keys(self):
        # Typed, the paste would add SPARE 1, sort the list with s and open
        # another prompt with a.
        terminal = self.arrange()
        terminal.type(b"a\x1b[200~SPARE 1  \r\nsat dove\x1b[201~")
        terminal.wait_for_row(3, list_row(3, b"sat dove", cursor=True, mark="+"))
        self.assertEqual(terminal.row(2), list_row(2, b"SPARE 1", mark="+"))
        self.assertEqual(terminal.row(23), START_HINT)
        terminal.type(b"G\x1b[200~dq\x1b[201~")
        terminal.wait_for_row(15, list_row(15, b"dq", cursor=True, mark="+"))
        final = [b"AO-10", b"SPARE 1", b"sat dove"] + SATELLITES[1:] + [b"dq"]
        self.answer_no(terminal)
        self.assertEqual(read(self.in_work("SATNAMES.LST")), list_bytes(final))


class Jobs(ArrangeCase):
    """The jobs of the trial on a full database of 198 satellites, each from
    a list that was there before to the list wanted, with the keys that do
    it and their count."""

    counted = []

    def setUp(self):
        super().setUp()
        # The database in another order than any list the jobs start from.
        self.database = make_database(list(reversed(FULL)))

    @classmethod
    def tearDownClass(cls):
        for job, keys in cls.counted:
            print("[ keys ] %s: %d keys" % (job, keys))

    def run_job(self, what, start, keys, target, before=""):
        with self.subTest(what):
            self.start_over(list_bytes(start))
            terminal = self.arrange()
            self.assertEqual(terminal.row(23), "Resumed SATNAMES.LST")
            terminal.type(before.encode("ascii"))
            terminal.type(keys[:-1].encode("ascii"))
            self.assertTrue(keys.endswith("\r"), "a job ends with Enter")
            self.answer_no(terminal)
            self.assertEqual(read(self.in_work("SATNAMES.LST")), list_bytes(target))
            self.assertEqual(read(self.in_work("OV.ORB")), self.database)
            Jobs.counted.append((what, len(keys)))

    def test_moving_ten_named_satellites_to_the_top_takes_at_most_100_keys(self):
        start, keys, target = move_ten_to_the_top()
        self.assertEqual([line_of(name) for name, _ in FAVOURITES], FAVOURITE_LINES)
        self.run_job("ten named satellites from lines 5 to 190 to the top, in the order named",
                     start, keys, target)
        self.assertLessEqual(len(keys), 100)

    def test_the_other_jobs(self):
        jobs = [
            ("twelve dropped, one alone and eleven in a row", drop_twelve()),
            ("the letter case of four names fixed", fix_the_case_of_four()),
            ("two placeholders added below line 10", add_two_below_line_10()),
            ("a block of eight sorted", sort_a_block_of_eight()),
        ]
        for what, (start, keys, target) in jobs:
            self.run_job(what, start, keys, target)
        start, keys, target = undo_a_mistaken_sort()
        self.run_job("a mistaken sort of the whole list undone", start, keys, target, before="s")

    def test_finding_a_name_then_the_next_match_twice(self):
        self.start_over(list_bytes(FULL))
        terminal = self.arrange()
        keys = "/noaa\rnn"
        terminal.type(keys.encode("ascii"))
        # From line 1, NOAA 6: the next match, and twice the next after it.
        wanted = line_of(b"NOAA 9")
        terminal.wait_for("line %d" % wanted, lambda: terminal.line_of_cursor() == wanted)
        cursor_rows = [row for row in range(1, 22) if terminal.lit(row)]
        self.assertEqual([terminal.row(row) for row in cursor_rows],
                         [list_row(wanted, b"NOAA 9", cursor=True)])
        Jobs.counted.append(("a name found, then the next match twice", len(keys)))
        terminal.type(b"q")
        self.assertEqual(terminal.finish(), 1)
        self.assertEqual(read(self.in_work("SATNAMES.LST")), list_bytes(FULL))


class LeftWithoutChange(ArrangeCase):
    """Every way out short of done: the database as it was, a list this run
    exported gone again, a list that was there before kept byte for byte,
    and the terminal as it was."""

    def quit(self, terminal):
        terminal.type(b"q")

    def delete(self, terminal, keys=b"d"):
        terminal.type(keys)
        terminal.wait_for_row(22, counts(11, deleted=1))

    def delete_then_quit(self, terminal):
        self.delete(terminal)
        terminal.type(b"q")
        terminal.wait_for_row(23, DISCARD.rstrip())
        terminal.type(b"y")

    def delete_then_escape(self, terminal):
        self.delete(terminal)
        terminal.type(ESC)
        terminal.wait_for_row(23, DISCARD.rstrip())
        terminal.type(b"y")

    def delete_then_ctrl_c_twice(self, terminal):
        self.delete(terminal, b"jd")
        terminal.type(CTRL_C)
        terminal.wait_for_row(23, DISCARD.rstrip())
        terminal.type(CTRL_C)

    def test_quit_escape_and_ctrl_c(self):
        earlier_list = list_bytes(reversed(SATELLITES))
        cases = [
            ("q without changes", self.quit),
            ("d, q, y", self.delete_then_quit),
            ("d, Esc, y", self.delete_then_escape),
            ("d, Ctrl-C, Ctrl-C", self.delete_then_ctrl_c_twice),
        ]
        for name, leave in cases:
            for list_before in (None, earlier_list):
                with self.subTest(name, list_before=list_before is not None):
                    self.start_over(list_before)
                    before = contents(self.work)
                    terminal = self.arrange("-a")
                    if list_before is None:
                        self.assertEqual(read(self.in_work("SATNAMES.LST")),
                                         list_bytes(SATELLITES))
                    leave(terminal)
                    self.assertEqual(terminal.finish(), 1)
                    after = QUIT + (NOTHING_CHANGED if list_before is None else NOTHING_CHANGED_LIST_KEPT)
                    self.assertTrue(terminal.text().endswith(after.rstrip("\n")), terminal.text())
                    self.assertEqual(contents(self.work), before)
                    self.assert_terminal_restored(terminal, after)

    # A stop signal from outside, after a deletion or a move and a deletion:
    # the list this run exported goes, the terminal is put back, nothing
    # more is written, and the process ends by that signal; a list that was
    # there before stays.
    def test_a_stop_signal_ends_the_process_by_that_signal(self):
        for stop in (signal.SIGTERM, signal.SIGHUP):
            for keys in (b"d", b"Jd"):
                for list_before in (None, list_bytes(reversed(SATELLITES))):
                    with self.subTest(signal=stop, keys=keys, list_before=list_before is not None):
                        self.start_over(list_before)
                        before = contents(self.work)
                        terminal = self.arrange("-a")
                        self.delete(terminal, keys)
                        os.kill(terminal.pid, stop)
                        self.assertEqual(terminal.finish(), -stop)
                        self.assertEqual(contents(self.work), before)
                        self.assertNotIn("arranger was ended", terminal.text())
                        self.assert_terminal_restored(terminal, None)

    def test_the_terminal_closed_while_arranging(self):
        # What the program writes after the hangup goes nowhere; the files
        # show how it ended. The hangup both ends the terminal's input and
        # sends SIGHUP, and the program may see either first: it ends with
        # status 1 or by that signal.
        for list_before in (None, list_bytes(reversed(SATELLITES))):
            with self.subTest(list_before=list_before is not None):
                self.start_over(list_before)
                before = contents(self.work)
                terminal = self.arrange("-a")
                self.delete(terminal)
                self.assertIn(terminal.hang_up(), (1, -signal.SIGHUP))
                self.assertEqual(contents(self.work), before)


class JobControl(ArrangeCase):
    def test_ctrl_z_gives_the_terminal_back_and_fg_takes_it_again(self):
        # An interactive shell with job control on the terminal, which runs
        # the program as a job of its own.
        shell = OnTerminal(self.work, (), argv=["/bin/sh", "-i"],
                           environment=program_environment(PS1="$ ", ENV="/dev/null"))
        self.terminals.append(shell)
        shell.wait_for("the prompt", lambda: shell.text().endswith("$"))
        modes = shell.modes()
        shell.type(b"%s --arrange\r" % PROGRAM.encode())
        shell.wait_for_arranger()
        shell.type(b"d")
        shell.wait_for_row(22, counts(11, deleted=1))
        shell.type(CTRL_Z)
        shell.wait_for("the shell's prompt",
                       lambda: not shell.screen.on_alternate_screen and shell.text().endswith("$"))
        self.assertIn("Stopped", shell.text())
        self.assert_given_back(shell, modes)
        shell.type(b"fg\r")
        shell.wait_for_arranger()
        shell.wait_for_row(22, counts(11, deleted=1))
        self.assertEqual(shell.row(1), list_row(1, b"UO-11", cursor=True))
        self.assertNotEqual(shell.modes(), modes)
        shell.type(b"q")
        shell.wait_for_row(23, DISCARD.rstrip())
        shell.type(b"y")
        shell.wait_for("the shell's prompt", lambda: shell.text().endswith("$"))
        self.assertIn((QUIT + NOTHING_CHANGED).rstrip("\n").split("\n")[-1], shell.text())
        self.assert_given_back(shell, modes)
        self.assertEqual(contents(self.work), {"OV.ORB": self.database})
        shell.type(b"exit 0\r")
        self.assertEqual(shell.finish(), 0)


class Colour(ArrangeCase):
    def test_the_marks_are_in_colour_unless_no_color_is_set(self):
        for no_color in (None, "1"):
            with self.subTest(no_color=no_color):
                self.start_over()
                more = {} if no_color is None else {"NO_COLOR": no_color}
                terminal = self.arrange("-a", environment=program_environment(**more))
                terminal.type(b"caNEW\r")
                terminal.wait_for_row(3, list_row(3, b"NEW", cursor=True, mark="+"))
                self.assertEqual(terminal.row(2), list_row(2, b"AO-10", mark="2"))
                coloured = no_color is None
                self.assertEqual(terminal.colour(3, 6), "brown" if coloured else "default")
                self.assertEqual(terminal.colour(2, 6), "cyan" if coloured else "default")
                self.assertEqual(b";33m" in bytes(terminal.written), coloured)
                terminal.type(b"q")
                terminal.wait_for_row(23, DISCARD.rstrip())
                terminal.type(b"y")
                self.assertEqual(terminal.finish(), 1)
                self.assert_terminal_restored(terminal, QUIT + NOTHING_CHANGED)


class Resized(ArrangeCase):
    def test_the_screen_follows_the_window_down_to_40_by_10_and_back(self):
        terminal = self.arrange()
        terminal.resize(40, 10)
        terminal.wait_for_row(8, "deleted 0, duplicated 0")
        self.assertEqual(terminal.row(0), "12 sat.  12 lines  1/12".ljust(33) + "? help")
        self.assertEqual(terminal.row(7), "Copied 12, dummies 0,")
        self.assertEqual(terminal.row(1), list_row(1, b"AO-10", cursor=True))
        # Six rows of the list: the cursor taken below them scrolls it.
        terminal.type(b"j" * 8)
        terminal.wait_for_row(6, list_row(9, b"IO-86", cursor=True))
        self.assertEqual(terminal.row(1), list_row(4, b"ISS (ZARYA)"))
        for row in terminal.screen.display:
            self.assertEqual(row[39], " ")  # the last column stays empty
        terminal.resize(39, 10)
        terminal.wait_for_row(0, "The window is too small: 40x10 at leas")
        terminal.type(b"d")
        terminal.resize(80, 24)
        terminal.wait_for_row(22, counts(12))
        self.assertEqual(terminal.row(9), list_row(9, b"IO-86", cursor=True))
        self.assertEqual(terminal.row(12), list_row(12, b"XW-2A"))
        terminal.type(b"q")
        self.assertEqual(terminal.finish(), 1)
        self.assert_terminal_restored(terminal, QUIT + NOTHING_CHANGED)


def main():
    global PROGRAM
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the ovrank to try")
    options = parser.parse_args()
    PROGRAM = os.path.abspath(options.program)
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
