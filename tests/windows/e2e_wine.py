#!/usr/bin/env python3
"""End-to-end cases for ovrank.exe under wine.

Runs the Windows program in fresh directories with real files, with
ORVESSA values in Windows form (drive letters in either case, backslashes,
a trailing backslash, a relative directory, a drive number that names no
drive), runs --edit with batch files for the editor (one in a folder whose
name holds a blank), --arrange without a console, and --undo, and checks
the exit status, the exact bytes of standard output and standard error
(CR LF line ends), and the files left behind. The question of --edit is
asked on a console that wine makes of a pseudo-terminal, read through the
terminal emulator pyte (Debian's python3-pyte; without it those cases are
skipped). What an update must make of a database is what the program built
for this host makes of it (--reference).

    WINEPREFIX=... WINEDEBUG=-all python3 e2e_wine.py --exe build-win/ovrank.exe \
        --reference build/ovrank \
        [--holder build-win-tests/tests/windows/hold_file.exe] [--wine wine64]

Wine maps its drive Z: to the root of the Unix file system, so the Unix
directory /tmp/x is Z:\\tmp\\x to the program. The drives "1:" and "@:" are
made for a moment as links in the prefix's dosdevices directory, so that a
database can be found under such a prefix and the free-space query runs.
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
import tty
import unittest

try:
    import pyte
except ImportError:
    pyte = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_common import (BANNER, BUSY, EXPORT_TEXT, FINISHED_SWAP, LIST_KEPT_FOR_LATER,  # noqa: E402
                        NO_TERMINAL_TO_ARRANGE, NOTHING_CHANGED, QUESTION, SAME_FILE,
                        SCANNING, SWAPPED, TOOK_BACK_SWAP, UPDATED, UPDATING, crlf,
                        list_bytes, listing, make_database, read, write)

# Windows and wine word the refusal differently.
ACCESS_DENIED = ("Access is denied.", "Access denied.")

OPTIONS = argparse.Namespace()  # filled in by main()


def windows_path(unix_path):
    """The path as the program sees it through wine's drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


# --- databases -------------------------------------------------------------

def rebuilt(old, list_names):
    """The database and the console report that an update with these list
    names makes of the old database: what the program built for this host
    makes of them, which the Windows program must match byte for byte."""
    directory = tempfile.mkdtemp(prefix="ovrank-reference-")
    try:
        write(os.path.join(directory, "OV.ORB"), old)
        write(os.path.join(directory, "SATNAMES.LST"), list_bytes(list_names))
        run = subprocess.run([OPTIONS.reference], cwd=directory, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60,
                             env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
        out = run.stdout.decode("latin-1")
        if run.returncode != 0 or run.stderr or not (out.startswith(BANNER + UPDATING) and
                                                      out.endswith(UPDATED)):
            raise AssertionError("the reference update failed: %r %r" % (run.stdout, run.stderr))
        return read(os.path.join(directory, "OV.ORB")), out[len(BANNER + UPDATING):-len(UPDATED)]
    finally:
        shutil.rmtree(directory)


OLD_NAMES = ["AO-10", "UO-11", None, "FO-29", "ISS (ZARYA)", None, "NOAA 19", "METEOR-M 2"]
OLD = make_database(OLD_NAMES)
EXPORTED = list_bytes([n for n in OLD_NAMES if n is not None])
# Reordered, one left out, one in other letter case, one twice, one three
# times, and two new names (the longer first, so the second keeps its tail).
EDITED = ["NOAA 19", "iss (zarya)", "FO-29", "AO-10", "FO-29", "BRAVOSAT", "XSAT", "AO-10", "AO-10"]


# --- running the program ---------------------------------------------------

class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr


def program_environment(orvessa=None, extra_env=None):
    env = {k: v for k, v in os.environ.items() if k.upper() != "ORVESSA"}
    env["WINEDEBUG"] = "-all"
    if orvessa is not None:
        env["ORVESSA"] = orvessa
    env.update(extra_env or {})
    return env


def run_program(cwd, orvessa=None, extra_env=None, args=()):
    completed = subprocess.run([OPTIONS.wine, OPTIONS.exe, *args], cwd=cwd,
                               env=program_environment(orvessa, extra_env),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return Run(completed)


class WineCase(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="ovrank-e2e-")
        self.work = os.path.join(self.base, "work")
        self.db = os.path.join(self.base, "db")
        os.mkdir(self.work)
        os.mkdir(self.db)
        self.links = []

    def tearDown(self):
        for link, earlier in reversed(self.links):
            os.unlink(link)
            if earlier is not None:
                os.symlink(earlier, link)
        for root, dirs, files in os.walk(self.base):
            for name in files:
                if not os.path.islink(os.path.join(root, name)):
                    os.chmod(os.path.join(root, name), 0o644)
        shutil.rmtree(self.base)

    def in_db(self, name):
        return os.path.join(self.db, name)

    def in_work(self, name):
        return os.path.join(self.work, name)

    def drive(self, letter, target):
        """Makes drive letter (such as "1") name the Unix directory target."""
        link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", letter.lower() + ":")
        earlier = None
        if os.path.lexists(link):
            earlier = os.readlink(link)
            os.unlink(link)
        os.symlink(target, link)
        self.links.append((link, earlier))

    def editor(self, name, body):
        """A batch file in the work directory's "my editors" folder; returns
        its Windows path, which holds a blank."""
        folder = os.path.join(self.work, "my editors")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        write(path, ("@echo off\r\n" + body.replace("\n", "\r\n")).encode("ascii"))
        return windows_path(path)

    def writing_editor(self, names):
        """An editor that writes these names to the list."""
        lines = "".join('>>"%%~1" echo %s\n' % name for name in names)
        return self.editor("edit.bat", 'type nul > "%~1"\n' + lines)

    def assert_run(self, run, status, out, err=""):
        self.assertEqual((run.status, run.out, run.err), (status, crlf(out), crlf(err)))

    def assert_files(self, directory, names):
        """The plain files in directory are exactly these."""
        present = [n for n in os.listdir(directory) if os.path.isfile(os.path.join(directory, n))]
        self.assertEqual(sorted(present), sorted(names))

    def export_then_update(self, export_value, update_value, where=None):
        """An export and then an update of the edited list, with the database
        under `where` (the db directory unless told), all checked."""
        where = where or self.db
        write(os.path.join(where, "OV.ORB"), OLD)
        run = run_program(self.work, export_value)
        self.assert_run(run, 0, BANNER + EXPORT_TEXT)
        self.assertEqual(read(self.in_work("SATNAMES.LST")), EXPORTED)
        database_here = ["OV.ORB"] if where == self.work else []
        self.assert_files(self.work, database_here + ["SATNAMES.LST"])
        self.assertEqual(read(os.path.join(where, "OV.ORB")), OLD)

        write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))
        expected, report = rebuilt(OLD, EDITED)
        run = run_program(self.work, update_value)
        self.assert_run(run, 0, BANNER + UPDATING + report + UPDATED)
        self.assertEqual(read(os.path.join(where, "OV.ORB")), expected)
        self.assertEqual(read(os.path.join(where, "OVORB.BAK")), OLD)
        self.assert_files(self.work, database_here + (["OVORB.BAK"] if database_here else []))


class Prefixes(WineCase):
    def test_drive_letter_prefix_in_both_cases_and_with_a_trailing_backslash(self):
        # Z:\...\db gets one backslash; z:\...\db\ gets a second one.
        path = windows_path(self.db)
        self.export_then_update(path, "z" + path[1:] + "\\")
        self.assert_files(self.db, ["OV.ORB", "OVORB.BAK"])

    def test_relative_prefix_without_a_drive_letter(self):
        # A prefix with no drive letter asks about the current drive.
        self.db = os.path.join(self.work, "track")
        os.mkdir(self.db)
        self.export_then_update("track", "track\\")
        self.assert_files(self.db, ["OV.ORB", "OVORB.BAK"])

    def test_an_earlier_backup_is_replaced(self):
        write(self.in_db("OV.ORB"), OLD)
        write(self.in_db("OVORB.BAK"), b"an older backup")
        write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))
        expected, report = rebuilt(OLD, EDITED)
        run = run_program(self.work, windows_path(self.db))
        self.assert_run(run, 0, BANNER + UPDATING + report + UPDATED)
        self.assertEqual(read(self.in_db("OV.ORB")), expected)
        self.assertEqual(read(self.in_db("OVORB.BAK")), OLD)
        self.assert_files(self.db, ["OV.ORB", "OVORB.BAK"])
        self.assert_files(self.work, [])

    def test_only_the_first_70_characters_of_the_value_count(self):
        head = windows_path(self.base) + "\\"
        self.db = os.path.join(self.base, "d" * (70 - len(head)))
        os.mkdir(self.db)
        value = windows_path(self.db)
        self.assertEqual(len(value), 70)
        self.export_then_update(value + "XXXXX", value + "\\YYYY")

    def test_without_orvessa_the_current_directory_holds_everything(self):
        self.export_then_update(None, None, where=self.work)

    def test_the_variable_name_must_match_exactly(self):
        write(self.in_db("OV.ORB"), OLD)
        run = run_program(self.work, extra_env={"orvessa": windows_path(self.db)})
        self.assert_run(run, 1, BANNER, "Sorry, I can't find OV.ORB anywhere.\n")


class Lookup(WineCase):
    def test_a_wildcard_in_the_prefix_falls_back_to_the_current_directory(self):
        write(self.in_db("OV.ORB"), OLD)
        write(self.in_work("OV.ORB"), OLD)
        run = run_program(self.work, windows_path(self.db)[:-1] + "?")
        self.assert_run(run, 0, BANNER + EXPORT_TEXT)
        self.assert_files(self.work, ["OV.ORB", "SATNAMES.LST"])
        self.assertEqual(read(self.in_work("SATNAMES.LST")), EXPORTED)

    def test_a_database_found_nowhere(self):
        run = run_program(self.work, windows_path(self.db))
        self.assert_run(run, 1, BANNER, "Sorry, I can't find OV.ORB anywhere.\n")
        self.assert_files(self.work, [])

    def test_a_directory_named_like_the_database_is_refused(self):
        os.mkdir(self.in_db("OV.ORB"))
        run = run_program(self.work, windows_path(self.db))
        self.assert_run(run, 1, BANNER, "OV.ORB is a directory, not a satellite database.\n")
        self.assert_files(self.work, [])


class FreeSpace(WineCase):
    def prepare(self, drive_root):
        os.mkdir(os.path.join(drive_root, "X"))
        write(os.path.join(drive_root, "X", "OV.ORB"), OLD)
        write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))

    def test_a_drive_number_that_names_no_drive(self):
        self.drive("1", self.db)
        self.prepare(self.db)
        run = run_program(self.work, "1:\\X")
        # This message has no line end.
        self.assertEqual((run.status, run.out, run.err),
                         (1, crlf(BANNER), b"Bad drive designator in ORVESSA path."))
        self.assertEqual(read(os.path.join(self.db, "X", "OV.ORB")), OLD)
        self.assert_files(os.path.join(self.db, "X"), ["OV.ORB"])
        self.assertEqual(read(self.in_work("SATNAMES.LST")), list_bytes(EDITED))

    def test_the_at_sign_names_the_current_drive(self):
        self.drive("@", self.db)
        self.prepare(self.db)
        run = run_program(self.work, "@:\\X\\")
        expected, report = rebuilt(OLD, EDITED)
        self.assert_run(run, 0, BANNER + UPDATING + report + UPDATED)
        self.assertEqual(read(os.path.join(self.db, "X", "OV.ORB")), expected)
        self.assertEqual(read(os.path.join(self.db, "X", "OVORB.BAK")), OLD)
        self.assert_files(os.path.join(self.db, "X"), ["OV.ORB", "OVORB.BAK"])
        self.assert_files(self.work, [])


class ListDeletion(WineCase):
    def test_a_read_only_list_is_reported_and_the_run_still_succeeds(self):
        write(self.in_db("OV.ORB"), OLD)
        write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))
        os.chmod(self.in_work("SATNAMES.LST"), 0o444)
        expected, report = rebuilt(OLD, EDITED)
        run = run_program(self.work, windows_path(self.db))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.out, crlf(BANNER + UPDATING + report + "\nOV.ORB has been updated.\n"))
        self.assertIn(run.err, [crlf("Couldn't delete SATNAMES.LST: %s\n" % text)
                                for text in ACCESS_DENIED])
        self.assertEqual(read(self.in_db("OV.ORB")), expected)
        self.assert_files(self.work, ["SATNAMES.LST"])


class Edit(WineCase):
    """--edit with a batch file for the editor, and --undo."""

    def edit(self, editor, *args):
        return run_program(self.work, windows_path(self.db), {"EDITOR": editor}, args)

    def test_the_list_that_a_batch_file_writes_is_applied(self):
        write(self.in_db("OV.ORB"), OLD)
        editor = self.writing_editor(EDITED)
        expected, report = rebuilt(OLD, EDITED)
        for args in (("-e", "-y"), ("-ey",), ("--edit", "--yes")):
            run = self.edit(editor, *args)
            self.assert_run(run, 0, BANNER + SCANNING + report + "\n" + UPDATING + report + UPDATED)
            self.assertEqual(read(self.in_db("OV.ORB")), expected)
            self.assertEqual(read(self.in_db("OVORB.BAK")), OLD)
            write(self.in_db("OV.ORB"), OLD)
            os.unlink(self.in_db("OVORB.BAK"))

    def test_nothing_is_applied_without_an_answer(self):
        write(self.in_db("OV.ORB"), OLD)
        marker = os.path.join(self.work, "marker")
        editor = self.editor("edit.bat", '>"%~1" echo AO-10\n>"%~dp1marker" echo ran\n')
        _, report = rebuilt(OLD, ["AO-10"])
        # Without a console the question cannot be asked: neither the list
        # nor the editor is started.
        run = self.edit(editor, "--edit")
        self.assert_run(run, 1, BANNER,
                        "There is no terminal to ask on, and no --yes.  Nothing was changed.\n")
        self.assert_files(self.work, [])
        run = self.edit(editor, "-e", "-n")
        os.unlink(marker)
        run = self.edit(editor, "--edit")
        self.assert_run(run, 1, BANNER,
                        "There is no terminal to ask on, and no --yes.  Nothing was changed.\n" +
                        LIST_KEPT_FOR_LATER)
        self.assertFalse(os.path.exists(marker))
        run = self.edit(editor, "-e", "-n")
        self.assert_run(run, 0, BANNER + report + "\nDry run: nothing was changed.\n" + LIST_KEPT_FOR_LATER)
        self.assertEqual(read(self.in_db("OV.ORB")), OLD)
        self.assert_files(self.db, ["OV.ORB"])
        self.assertEqual(read(self.in_work("SATNAMES.LST")), b"AO-10\r\n")

    def test_a_failing_editor_and_an_emptied_list_change_nothing(self):
        write(self.in_db("OV.ORB"), OLD)
        failing = self.editor("fail.bat", "exit /b 3\n")
        run = self.edit(failing, "-e", "-y")
        self.assert_run(run, 1, BANNER + SCANNING,
                        'The editor "%s" ended with status 3.\n'
                        "Nothing was changed.\n" % failing)
        self.assert_files(self.work, [])
        write(self.in_work("SATNAMES.LST"), EXPORTED)
        run = self.edit(failing, "-e", "-y")
        self.assert_run(run, 1, BANNER,
                        'The editor "%s" ended with status 3.\n'
                        "Nothing was changed, and SATNAMES.LST is kept.\n" % failing)
        self.assertEqual(read(self.in_work("SATNAMES.LST")), EXPORTED)
        emptying = self.editor("empty.bat", 'type nul > "%~1"\n')
        run = self.edit(emptying, "-e", "-y")
        self.assert_run(run, 0, BANNER + "SATNAMES.LST holds no names.  Nothing was changed.\n"
                        "SATNAMES.LST file has been deleted.\n")
        self.assert_files(self.work, [])
        self.assertEqual(read(self.in_db("OV.ORB")), OLD)

    def test_undo_twice_gives_back_the_original_bytes(self):
        write(self.in_db("OV.ORB"), OLD)
        write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))
        self.assertEqual(run_program(self.work, windows_path(self.db)).status, 0)
        expected, _ = rebuilt(OLD, EDITED)
        for database, backup in ((OLD, expected), (expected, OLD)):
            run = run_program(self.work, windows_path(self.db), args=["--undo"])
            self.assert_run(run, 0, BANNER + SWAPPED)
            self.assertEqual(read(self.in_db("OV.ORB")), database)
            self.assertEqual(read(self.in_db("OVORB.BAK")), backup)
            self.assert_files(self.db, ["OV.ORB", "OVORB.BAK"])


# Wine gives a Windows exit code to Unix in its low byte: 58 is the
# STATUS_CONTROL_C_EXIT (0xC000013A) of a process that a console event ended.
STOPPED = 0xC000013A & 0xFF
WAIT_SECONDS = 60  # for the console to show a text; only a failing case waits this long


class OnConsole:
    """The program on a console: wine makes one of a pseudo-terminal that is
    the process's terminal and its standard input and error, and the console
    is seen through the terminal emulator pyte. Standard output is the
    console too, or, redirected, a pipe of its own."""

    COLUMNS, LINES = 80, 50

    def __init__(self, cwd, env, args, redirected):
        self.screen = pyte.Screen(self.COLUMNS, self.LINES)
        self.stream = pyte.ByteStream(self.screen)
        self.out = bytearray()
        self.status = None
        self.raw = False
        out_read, out_write = os.pipe()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", self.LINES, self.COLUMNS, 0, 0))
                if redirected:
                    os.dup2(out_write, 1)
                os.chdir(cwd)
                os.execve(OPTIONS.wine, [OPTIONS.wine, OPTIONS.exe, *args], env)
            finally:
                os._exit(127)
        os.close(out_write)
        # What each open source of the program's output goes to.
        self.sources = {self.fd: self.stream.feed, out_read: self.out.extend}

    def text(self):
        """The console as lines of text, without blanks at their ends."""
        return "\n".join(line.rstrip() for line in self.screen.display).rstrip("\n")

    def pump(self, timeout):
        """Takes what the program wrote meanwhile; false once it wrote all."""
        if not self.sources:
            return False
        ready, _, _ = select.select(list(self.sources), [], [], timeout)
        for source in ready:
            try:
                data = os.read(source, 65536)
            except OSError:  # EIO: the console's last user has gone
                data = b""
            if data:
                self.sources[source](data)
            else:
                os.close(source)
                del self.sources[source]
        return True

    def wait_for(self, text):
        deadline = time.monotonic() + WAIT_SECONDS
        while text not in self.text():
            if time.monotonic() > deadline or not self.pump(deadline - time.monotonic()):
                raise AssertionError("%r never appeared; the console shows:\n%s" % (text, self.text()))

    def type(self, keys):
        # Wine's console takes its terminal's keys one by one once it has
        # made the terminal raw, which it does only a moment after the
        # question shows: made raw here, the keys never find it in line mode.
        if not self.raw:
            tty.setraw(self.fd)
            self.raw = True
        os.write(self.fd, keys)

    def finish(self):
        """Waits for the program and reads all it wrote; its exit status."""
        deadline = time.monotonic() + WAIT_SECONDS
        while self.status is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program never ended; the console shows:\n%s" % self.text())
            self.pump(0.1)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        while self.pump(0.1) and time.monotonic() < deadline:
            pass
        return self.status

    def close(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        for source in self.sources:
            os.close(source)


def lines_of(text):
    """The text as the console shows it: no blanks at the ends of lines."""
    return "\n".join(line.rstrip() for line in text.split("\n")).rstrip("\n")


class Console(WineCase):
    """The question on a console, and a stop while it waits."""

    def setUp(self):
        if pyte is None:
            self.skipTest("the terminal emulator pyte is not installed for %s "
                          "(on Debian: apt-get install python3-pyte)" % sys.executable)
        super().setUp()
        self.consoles = []
        self.env = program_environment(windows_path(self.db), {"EDITOR": self.writing_editor(EDITED)})

    def tearDown(self):
        for console in self.consoles:
            console.close()
        super().tearDown()

    def start_over(self, list_before=None):
        """The database alone, and this list if any."""
        for path in (self.in_db("OVORB.BAK"), self.in_work("SATNAMES.LST")):
            if os.path.exists(path):
                os.unlink(path)
        write(self.in_db("OV.ORB"), OLD)
        if list_before is not None:
            write(self.in_work("SATNAMES.LST"), list_before)

    def asked(self, redirected):
        """--edit on a console, once the question shows."""
        console = OnConsole(self.work, self.env, ["--edit"], redirected)
        self.consoles.append(console)
        console.wait_for(QUESTION.rstrip())
        return console

    def test_the_report_is_on_the_console_before_the_question_wherever_output_goes(self):
        expected, report = rebuilt(OLD, EDITED)
        updated = UPDATING + report + UPDATED
        # Standard output on the console shows the report once; redirected,
        # the report goes to the console as well as to the pipe, and the rest
        # of the output to the pipe alone.
        cases = (
            (False, b"y\r", 0, "", BANNER + SCANNING + report + "\n" + QUESTION + "y\n" + updated),
            (True, b"y\r", 0, BANNER + SCANNING + report + "\n" + updated, report + "\n" + QUESTION + "y"),
            (True, b"n\r", 1, BANNER + SCANNING + report + "\n",
             report + "\n" + QUESTION + "n\n" + NOTHING_CHANGED + LIST_KEPT_FOR_LATER),
        )
        for redirected, answer, status, out, shown in cases:
            with self.subTest(redirected=redirected, answer=answer):
                self.start_over()
                console = self.asked(redirected)
                console.type(answer)
                self.assertEqual(console.finish(), status)
                self.assertEqual(bytes(console.out), crlf(out))
                self.assertEqual(console.text(), lines_of(shown))
                applied = answer == b"y\r"
                self.assertEqual(read(self.in_db("OV.ORB")), expected if applied else OLD)
                self.assert_files(self.db, ["OV.ORB", "OVORB.BAK"] if applied else ["OV.ORB"])
                self.assert_files(self.work, [] if applied else ["SATNAMES.LST"])

    def test_a_stop_at_the_question_takes_only_the_list_this_run_exported(self):
        _, report = rebuilt(OLD, EDITED)
        for list_before in (None, EXPORTED):
            with self.subTest(list_before=list_before is not None):
                self.start_over(list_before)
                console = self.asked(redirected=True)
                # Ctrl+C comes to the program as the console's event. Wine's
                # console ends the read at a typed Ctrl+C but sends no event,
                # so the case sends the SIGINT that wine makes one of.
                os.kill(console.pid, signal.SIGINT)
                self.assertEqual(console.finish(), STOPPED)
                exported = SCANNING if list_before is None else ""
                self.assertEqual(bytes(console.out), crlf(BANNER + exported + report + "\n"))
                self.assertEqual(console.text(), lines_of(report + "\n" + QUESTION))
                self.assertEqual(read(self.in_db("OV.ORB")), OLD)
                self.assert_files(self.db, ["OV.ORB"])
                self.assert_files(self.work, [] if list_before is None else ["SATNAMES.LST"])
                if list_before is not None:
                    self.assertEqual(read(self.in_work("SATNAMES.LST")), list_bytes(EDITED))


class Arrange(WineCase):
    """--arrange needs a console; the arranger's screen itself is tried by
    its tests on a fake terminal, which run under wine as well."""

    def test_refused_without_a_console_before_anything_is_written(self):
        write(self.in_db("OV.ORB"), OLD)
        for list_before in (None, list_bytes(EDITED)):
            if list_before is not None:
                write(self.in_work("SATNAMES.LST"), list_before)
            before = (listing(self.db), listing(self.work))
            for args in (("-a",), ("-ay",), ("-an",), ("--arrange", "--yes"), ("--dry-run", "--arrange")):
                with self.subTest(args=args, list_before=list_before is not None):
                    run = run_program(self.work, windows_path(self.db), args=args)
                    self.assert_run(run, 1, BANNER, NO_TERMINAL_TO_ARRANGE)
                    self.assertEqual((listing(self.db), listing(self.work)), before)


class UndoAndList(WineCase):
    """The undo's recovery and its restore, and lists that are no plain
    text, on the Windows program."""

    def test_every_state_of_a_stopped_swap_is_finished_or_taken_back_by_the_next_run(self):
        # OV.ORB held A and OVORB.BAK held B when the swap began. Moved aside,
        # or with the backup in place, the swap is finished: an --undo stops
        # there, another run goes on with its work. A second name of OV.ORB
        # had changed nothing: it is taken back, and an --undo then swaps.
        a, b = OLD, rebuilt(OLD, EDITED)[0]
        expected, report = rebuilt(a, EDITED)
        no_list = "Nothing to preview: SATNAMES.LST is not in the current directory.\n"
        cases = (
            ("moved aside", {"OVORB.SWP": a, "OVORB.BAK": b}, ["--undo"], None,
             0, FINISHED_SWAP, "", {"OV.ORB": b, "OVORB.BAK": a}),
            ("moved aside", {"OVORB.SWP": a, "OVORB.BAK": b}, ["--dry-run"], None,
             1, FINISHED_SWAP, no_list, {"OV.ORB": b, "OVORB.BAK": a}),
            ("backup in place", {"OVORB.SWP": a, "OV.ORB": b}, ["--dry-run"], None,
             1, FINISHED_SWAP, no_list, {"OV.ORB": b, "OVORB.BAK": a}),
            ("second name", {"OV.ORB": a, "OVORB.BAK": b}, ["--undo"], None,
             0, TOOK_BACK_SWAP + SWAPPED, "", {"OV.ORB": b, "OVORB.BAK": a}),
            ("second name", {"OV.ORB": a, "OVORB.BAK": b}, [], list_bytes(EDITED),
             0, TOOK_BACK_SWAP + UPDATING + report + UPDATED, "", {"OV.ORB": expected, "OVORB.BAK": a}),
        )
        for state, files, args, names, status, out, err, after in cases:
            with self.subTest(state=state, args=args):
                for directory in (self.db, self.work):
                    shutil.rmtree(directory)
                    os.mkdir(directory)
                for name, data in files.items():
                    write(self.in_db(name), data)
                if state == "second name":
                    os.link(self.in_db("OV.ORB"), self.in_db("OVORB.SWP"))
                if names is not None:
                    write(self.in_work("SATNAMES.LST"), names)
                run = run_program(self.work, windows_path(self.db), args=args)
                self.assert_run(run, status, BANNER + out, err)
                self.assertEqual({name: read(self.in_db(name)) for name in os.listdir(self.db)}, after)
                self.assert_files(self.work, [])

    def test_three_databases_are_left_for_the_user(self):
        for name in ("OV.ORB", "OVORB.BAK", "OVORB.SWP"):
            write(self.in_db(name), OLD)
        run = run_program(self.work, windows_path(self.db), args=["--undo"])
        self.assert_run(run, 1, BANNER, "OV.ORB, OVORB.BAK and OVORB.SWP all exist.  Keep the "
                        "database you want as OV.ORB and delete OVORB.SWP.  Aborting.\n")

    def test_only_the_backup_left_becomes_the_database(self):
        write(self.in_db("OVORB.BAK"), OLD)
        run = run_program(self.work, windows_path(self.db), args=["--undo"])
        self.assert_run(run, 0, BANNER + "Restored OV.ORB from OVORB.BAK.\n")
        self.assertEqual(read(self.in_db("OV.ORB")), OLD)
        self.assert_files(self.db, ["OV.ORB"])

    def test_a_utf16_list_is_refused_and_a_byte_order_mark_passed_over(self):
        text = list_bytes(EDITED)
        for marked in (b"\xff\xfe" + text.decode("latin-1").encode("utf-16-le"),
                       b"\xfe\xff" + text.decode("latin-1").encode("utf-16-be")):
            write(self.in_db("OV.ORB"), OLD)
            write(self.in_work("SATNAMES.LST"), marked)
            run = run_program(self.work, windows_path(self.db))
            self.assert_run(run, 1, BANNER, "SATNAMES.LST is UTF-16 text, not plain ASCII.  Aborting.\n")
            self.assertEqual(read(self.in_db("OV.ORB")), OLD)
            self.assertEqual(read(self.in_work("SATNAMES.LST")), marked)
        write(self.in_work("SATNAMES.LST"), b"\xef\xbb\xbf" + text)
        expected, report = rebuilt(OLD, EDITED)
        self.assert_run(run_program(self.work, windows_path(self.db)), 0, BANNER + UPDATING + report + UPDATED)
        self.assertEqual(read(self.in_db("OV.ORB")), expected)


class Surroundings(WineCase):
    def empty(self):
        for directory in (self.work, self.db):
            shutil.rmtree(directory)
            os.mkdir(directory)

    def test_a_leftover_temporary_file_is_never_written_through(self):
        # A hard link shares the database's bytes, so creating the file over
        # it would empty the database. (Wine shows a Unix symbolic link to
        # the program as the file it points to, so that is no Windows case.)
        expected, report = rebuilt(OLD, EDITED)
        for update in (False, True):
            at = self.in_db("OVORB.TMP") if update else self.in_work("SATNAMES.TMP")
            with self.subTest(leftover=os.path.basename(at)):
                self.empty()
                write(self.in_db("OV.ORB"), OLD)
                if update:
                    write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))
                os.link(self.in_db("OV.ORB"), at)
                run = run_program(self.work, windows_path(self.db))
                self.assert_run(run, 0, BANNER + (UPDATING + report + UPDATED if update else EXPORT_TEXT))
                if update:
                    self.assertEqual(read(self.in_db("OV.ORB")), expected)
                    self.assertEqual(read(self.in_db("OVORB.BAK")), OLD)
                    self.assert_files(self.db, ["OV.ORB", "OVORB.BAK"])
                    self.assert_files(self.work, [])
                else:
                    self.assertEqual(read(self.in_db("OV.ORB")), OLD)
                    self.assertEqual(read(self.in_work("SATNAMES.LST")), EXPORTED)
                    self.assert_files(self.db, ["OV.ORB"])
                    self.assert_files(self.work, ["SATNAMES.LST"])

    def test_a_backup_that_is_a_hard_link_to_the_database_is_never_deleted(self):
        write(self.in_db("OV.ORB"), OLD)
        os.link(self.in_db("OV.ORB"), self.in_db("OVORB.BAK"))
        write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))
        before = (listing(self.db), listing(self.work))
        run = run_program(self.work, windows_path(self.db))
        self.assert_run(run, 1, BANNER, SAME_FILE)
        self.assertEqual((listing(self.db), listing(self.work)), before)

    def test_an_update_is_refused_while_another_process_holds_the_lock_file(self):
        if not OPTIONS.holder:
            self.skipTest("no --holder program given")
        write(self.in_db("OV.ORB"), OLD)
        write(self.in_work("SATNAMES.LST"), list_bytes(EDITED))
        env = dict(os.environ, WINEDEBUG="-all")
        holder = subprocess.Popen([OPTIONS.wine, OPTIONS.holder, windows_path(self.in_db("OVORB.LCK"))],
                                  env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            ready, _, _ = select.select([holder.stdout], [], [], 60)
            self.assertTrue(ready, "the holder never took the file")
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            before = (listing(self.db), listing(self.work))
            run = run_program(self.work, windows_path(self.db))
            self.assert_run(run, 1, BANNER, BUSY)
            self.assertEqual((listing(self.db), listing(self.work)), before)
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)

        # The lock file its holder left behind stops no later update.
        expected, report = rebuilt(OLD, EDITED)
        run = run_program(self.work, windows_path(self.db))
        self.assert_run(run, 0, BANNER + UPDATING + report + UPDATED)
        self.assertEqual(read(self.in_db("OV.ORB")), expected)
        self.assert_files(self.db, ["OV.ORB", "OVORB.BAK"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the ovrank.exe to try")
    parser.add_argument("--reference", required=True,
                        help="ovrank built for this host, whose updates ovrank.exe must match")
    parser.add_argument("--wine", default=shutil.which("wine64") or "/usr/lib/wine/wine64")
    parser.add_argument("--holder", help="hold_file.exe, which holds a file open without sharing")
    parser.add_argument("cases", nargs="*", help="the cases to run, such as Console (all when none)")
    parser.parse_args(namespace=OPTIONS)
    OPTIONS.exe = os.path.abspath(OPTIONS.exe)
    OPTIONS.reference = os.path.abspath(OPTIONS.reference)
    if OPTIONS.holder:
        OPTIONS.holder = os.path.abspath(OPTIONS.holder)
    if "WINEPREFIX" not in os.environ:
        parser.error("WINEPREFIX must name the wine prefix to use")
    module = sys.modules[__name__]
    loader = unittest.defaultTestLoader
    suite = (loader.loadTestsFromNames(OPTIONS.cases, module) if OPTIONS.cases
             else loader.loadTestsFromModule(module))
    result = unittest.TextTestRunner(verbosity=1).run(suite)
    # A case fails once, however many of its rows do.
    failed = {getattr(case, "test_case", case).id() for case, _ in result.failures + result.errors}
    skipped = len(result.skipped)
    print("e2e under wine: %d passed, %d failed, %d skipped" %
          (result.testsRun - len(failed) - skipped, len(failed), skipped))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
