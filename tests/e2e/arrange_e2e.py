#!/usr/bin/env python3
"""End-to-end cases for ovrank --arrange on a pseudo-terminal.

Runs the built program in fresh directories with the pseudo-terminal as its
controlling terminal and as its standard streams, as a user's terminal
window would be. What it writes goes through a terminal emulator (pyte), so
that a case waits for what a user would see and checks the screen, the
files, the exit status and the terminal's modes afterwards.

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

PROGRAM = None  # set by main()
WAIT_SECONDS = 20  # for any one thing to appear; only a failing case waits this long

BANNER = (
    "OVRANK 1.04 - Orvessa Satellite Database Sorting Utility\n"
    "\n"
    "Puts the satellites of OV.ORB in the order of the names in SATNAMES.LST.\n"
    "\n"
    "\n"
)
SCANNING = "Scanning OV.ORB, and creating SATNAMES.LST ...\n"
UPDATING = "Updating the Orvessa satellite database ...\n\n"
QUESTION = "Apply these changes to OV.ORB? [y/N] "
DISCARD = "Discard your changes? [y/N] "
QUIT = "The arranger was quit.\n"
STOPPED = "The arranger was ended by signal %d.\n" % signal.SIGTERM
NOTHING_CHANGED = "Nothing was changed.\n"
LIST_KEPT = "Nothing was changed, and SATNAMES.LST is kept.\n"
NO_TERMINAL = "There is no terminal to arrange the list on.  Nothing was changed.\n"

# What the arranger writes last on its way out: plain text, the text cursor
# shown, the main screen back.
CLOSING = b"\x1b[0m\x1b[?25h\x1b[?1049l"

# Keys as a terminal sends them.
ENTER = b"\r"
BACKSPACE = b"\x7f"
CTRL_C = b"\x03"

RECORD = 150  # bytes per slot of the test database: 30005 bytes in all
SLOTS = 198
# Twelve satellites and two empty slots; one name holds a byte that is no
# ASCII character, which the screen shows as "?".
NAMES = [b"AO-10", b"UO-11", None, b"FO-29", b"ISS (ZARYA)", b"NOAA 19", None, b"METEOR-M 2",
         b"SO-50", b"AO-73", b"IO-86", b"RS-44", b"CAS-4\xb0A", b"XW-2A"]
SATELLITES = [name for name in NAMES if name is not None]


def make_database(names):
    """A database with the given name in each slot (None: an empty slot)."""
    data = bytearray(5 + (2 + SLOTS) * RECORD)
    data[0:5] = b"ORB\x01\x02"
    for i in range(5, 5 + 2 * RECORD):
        data[i] = 0xA0 + i % 16
    for k, name in enumerate(names):
        if name is None:
            continue
        at = 5 + (2 + k) * RECORD
        for i in range(20, RECORD):
            data[at + i] = (k * 7 + i) % 251 + 1
        data[at:at + 20] = name.ljust(20, b"\0")
    return bytes(data)


def crlf(text):
    return text.replace("\n", "\r\n").encode("ascii")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def contents(directory):
    """Every file in the directory with its bytes."""
    return {name: read(os.path.join(directory, name)) for name in os.listdir(directory)}


def program_environment():
    return {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LC_ALL": "C"}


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

    def __init__(self, directory, args, columns=80, lines=24):
        self.screen = TwoBufferScreen(columns, lines)
        self.stream = pyte.ByteStream(self.screen)
        self.written = bytearray()  # all that the program wrote, as it wrote it
        self.ended = False  # the terminal's last user has closed it
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                set_window_size(0, columns, lines)
                os.chdir(directory)
                os.execve(PROGRAM, [PROGRAM, *args], program_environment())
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


def list_row(line, name, cursor=False, mark=" "):
    """A row of the list as the arranger shows it."""
    shown = "".join(chr(b) if 0x20 <= b <= 0x7E else "?" for b in name)
    return ("%s%3d %s %s" % (">" if cursor else " ", line, mark, shown)).rstrip()


def counts(copied, dummies=0, deleted=0, duplicated=0):
    return "Copied %d, dummies %d, deleted %d, duplicated %d" % (copied, dummies, deleted, duplicated)


def list_bytes(names):
    return b"".join(name + b"\r\n" for name in names)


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

    def arrange(self, *args):
        """The program on an 80 by 24 terminal, once the arranger shows."""
        terminal = OnTerminal(self.work, args or ("--arrange",))
        self.terminals.append(terminal)
        terminal.wait_for_row(23, counts(len(SATELLITES)) + "   Enter done  q quit")
        return terminal

    def assert_terminal_restored(self, terminal, after_closing):
        """The main screen is back with the program's banner at its top, the
        text cursor shows, the modes are those the terminal had, and after
        the arranger's closing sequence came only this plain text."""
        self.assertFalse(terminal.screen.on_alternate_screen)
        self.assertEqual(terminal.text().split("\n")[0], BANNER.split("\n")[0])
        self.assertFalse(terminal.screen.cursor.hidden)
        self.assertEqual(terminal.modes(), fresh_terminal_modes())
        written = bytes(terminal.written)
        self.assertIn(CLOSING, written)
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


class Arranged(ArrangeCase):
    def test_a_move_a_deletion_and_a_typo_are_applied_as_a_plain_update_of_that_list(self):
        terminal = self.arrange()
        self.assertEqual(terminal.row(0), "ovrank - OV.ORB: 12 satellites, list: 12 lines" +
                         " " * 27 + "? help")
        self.assertEqual(terminal.row(11), list_row(11, b"CAS-4\xb0A"))
        # Each key, then what it shows once it has been taken.
        steps = [
            (b"J", 2, list_row(2, b"AO-10", cursor=True)),
            (b"j", 3, list_row(3, b"FO-29", cursor=True)),
            (b"d", 23, counts(11, deleted=1) + "   Enter done  q quit"),
            (b"e", 23, "Edit: ISS (ZARYA)"),
            (BACKSPACE * 2 + b"Y)", 23, "Edit: ISS (ZARYY)"),
            (ENTER, 3, list_row(3, b"ISS (ZARYY)", cursor=True, mark="+")),
        ]
        for keys, row, shown in steps:
            terminal.type(keys)
            terminal.wait_for_row(row, shown)
        self.assertEqual(terminal.row(23), counts(10, dummies=1, deleted=2) + "   Enter done  q quit")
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


class LeftWithoutChange(ArrangeCase):
    """Every way out short of done: the database as it was, a list this run
    exported gone again, a list that was there before kept byte for byte."""

    def quit(self, terminal):
        terminal.type(b"q")

    def delete(self, terminal, keys=b"d"):
        terminal.type(keys)
        terminal.wait_for_row(23, counts(11, deleted=1) + "   Enter done  q quit")

    def delete_then_quit(self, terminal):
        self.delete(terminal)
        terminal.type(b"q")
        terminal.wait_for_row(23, DISCARD.rstrip())
        terminal.type(b"y")

    def delete_then_ctrl_c(self, terminal):
        self.delete(terminal, b"jd")
        terminal.type(CTRL_C)

    def delete_then_sigterm(self, terminal):
        self.delete(terminal, b"Jd")
        os.kill(terminal.pid, signal.SIGTERM)

    def test_quit_ctrl_c_and_a_kill_signal(self):
        earlier_list = list_bytes(reversed(SATELLITES))
        cases = [
            ("q without changes", self.quit, QUIT),
            ("d, q, y", self.delete_then_quit, QUIT),
            ("Ctrl-C", self.delete_then_ctrl_c, QUIT),
            ("SIGTERM", self.delete_then_sigterm, STOPPED),
        ]
        for name, leave, why in cases:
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
                    after = why + (NOTHING_CHANGED if list_before is None else LIST_KEPT)
                    self.assertTrue(terminal.text().endswith(after.rstrip("\n")), terminal.text())
                    self.assertEqual(contents(self.work), before)
                    self.assert_terminal_restored(terminal, after)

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


class Resized(ArrangeCase):
    def test_the_screen_follows_the_window_down_to_40_by_10_and_back(self):
        terminal = self.arrange()
        terminal.resize(40, 10)
        terminal.wait_for_row(9, "deleted 0, duplicated 0")
        self.assertEqual(terminal.row(0), "ovrank  12 sat.  12 lines".ljust(33) + "? help")
        self.assertEqual(terminal.row(8), "Copied 12, dummies 0,")
        self.assertEqual(terminal.row(1), list_row(1, b"AO-10", cursor=True))
        # Seven rows of the list: the cursor taken below them scrolls it.
        terminal.type(b"j" * 8)
        terminal.wait_for_row(7, list_row(9, b"IO-86", cursor=True))
        self.assertEqual(terminal.row(1), list_row(3, b"FO-29"))
        for row in terminal.screen.display:
            self.assertEqual(row[39], " ")  # the last column stays empty
        terminal.resize(80, 24)
        terminal.wait_for_row(23, counts(12) + "   Enter done  q quit")
        self.assertEqual(terminal.row(9), list_row(9, b"IO-86", cursor=True))
        self.assertEqual(terminal.row(12), list_row(12, b"XW-2A"))
        terminal.type(b"q")
        self.assertEqual(terminal.finish(), 1)
        self.assert_terminal_restored(terminal, QUIT + NOTHING_CHANGED)


class WithoutTerminal(ArrangeCase):
    def test_refused_before_anything_is_written_whatever_the_other_options(self):
        for list_before in (None, list_bytes(reversed(SATELLITES))):
            if list_before is not None:
                write(self.in_work("SATNAMES.LST"), list_before)
            before = contents(self.work)
            for args in (["-a"], ["-ay"], ["-an"], ["--arrange", "--yes"], ["--dry-run", "--arrange"]):
                with self.subTest(args=args, list_before=list_before is not None):
                    # A session of its own, so no controlling terminal.
                    run = subprocess.run([PROGRAM, *args], cwd=self.work, env=program_environment(),
                                         stdin=subprocess.DEVNULL, capture_output=True,
                                         start_new_session=True, timeout=60)
                    self.assertEqual((run.returncode, run.stdout, run.stderr),
                                     (1, BANNER.encode(), NO_TERMINAL.encode()))
                    self.assertEqual(contents(self.work), before)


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
