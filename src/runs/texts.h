// Every text the runs write, in one table: the banner, the usage text,
// progress and report lines, warnings and failure messages. The manual page
// explains each of them but the usage text, which is the manual in brief,
// and a test holds the page against the table. (The arranger's own keys,
// prompts and messages are in its key table.)
//
// A "%" stands for a value that fill() puts in. A failure message "with a
// cause" is written with ": ", the host's description of the cause and a line
// end after it (see RunFailure); every other text is written exactly as it
// stands here, line end included where it has one.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ovrank::texts {

// Appends the text with each "%" replaced by the next value, in order; the
// values go in as they stand.
inline void append_filled(std::string& out, std::string_view text,
                          std::initializer_list<std::string_view> values) {
  // The values are taken strictly by position, one placeholder each, because a "%" carries no
  // number or type. The wording of a text therefore fixes the order of its values: for
  // duplicated_times the satellite's name must come first and the count second, and rewording a
  // text so that its placeholders change places means changing the callers too. The views own
  // nothing, but strings made inside the braces of a call live until that whole call expression
  // ends, which is long enough for this loop.
  for (const std::string_view value : values) {
    // The search runs over what is left of the text and not over out, so a "%" that came in with a
    // value is never taken for a placeholder. With duplicated_times and the values "A%B" and "3",
    // the first "%" is found at 21; the rest is then " % times.\n", where the next one is found at
    // 1, and the result is "Duplicated satellite A%B 3 times.\n".
    const std::size_t at = text.find('%');
    // More values than placeholders is not an error: the surplus is dropped without a sign and the
    // rest of the text still follows below the loop. The test has to come before at is used. npos
    // is the largest size, so substr(0, npos) would append the whole rest, and npos + 1 wraps to
    // 0, so nothing would be removed from the text and it would go out again with the next append.
    if (at == std::string_view::npos) break;
    // The part before the placeholder and then the value are added behind whatever out already
    // holds; nothing in out is cleared or overwritten. An empty value just makes the "%" vanish,
    // and a placeholder at position 0 adds no text before the value. Neither the text nor a value
    // may be a view into out itself, because an append can move the buffer of out and leave such a
    // view dangling for the next step.
    out.append(text.substr(0, at)).append(value);
    // The one beyond at skips the "%" itself; without it the same placeholder would be found again
    // for the next value and would also show in the output. A "%" as the last character is fine:
    // at + 1 then equals the length, which remove_prefix allows, and an empty rest is left. Only
    // the local view shrinks, so the constant that the caller passed is untouched.
    text.remove_prefix(at + 1);
  }
  // What follows the last filled placeholder, or the whole text when the list of values is empty.
  // Placeholders that got no value go out as a plain "%": duplicated_times with the single value
  // "A" gives "Duplicated satellite A % times.\n". Too few values thus show in the output, while
  // too many leave no trace. There is also no way to escape a percent sign, so a text that needs a
  // literal one must not be filled past it.
  out.append(text);
}

// Gives the filled text as a string of its own, for callers that have no buffer to add to; the
// result stays valid after the text and the values are gone. Values are text only, so a number has
// to be turned into digits first: copied with "12" gives "Copied 12 satellites from old
// OV.ORB.\n". No line end is added, so a text that is written with a cause, such as
// cant_run_editor, comes back without one and still needs its ": ", cause and line end. A value
// must not be made from a null pointer, as a string_view cannot be built from one.
inline std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  // Starting from an empty string that nobody else can see makes the result exactly the filled
  // text, and it also keeps the rule that no view points into the string being added to. How
  // surplus and lacking values are treated is decided in append_filled alone, so both ways of
  // filling behave the same.
  append_filled(filled, text, values);
  return filled;
}

// Each entry is T(name, text).
#define OVRANK_TEXTS(T)                                                                           \
  /* start-up */                                                                                  \
                                                                                                  \
  T(banner,                                                                                       \
    "OVRANK 1.04 - Orvessa Satellite Database Sorting Utility\n"                                  \
    "\n"                                                                                          \
    "Puts the satellites of OV.ORB in the order of the names in SATNAMES.LST.\n"                  \
    "\n"                                                                                          \
    "\n")                                                                                         \
                                                                                                  \
  T(usage,                                                                                        \
    "Usage: ovrank [-n|--dry-run]\n"                                                              \
    "       ovrank -e|--edit [-y|--yes|-n|--dry-run]\n"                                           \
    "       ovrank -a|--arrange [-y|--yes|-n|--dry-run]\n"                                        \
    "       ovrank --undo\n"                                                                      \
    "       ovrank -h|--help\n"                                                                   \
    "       ovrank --version\n"                                                                   \
    "\n"                                                                                          \
    "Rearranges the 198 satellite slots of the orbital database OV.ORB.\n"                        \
    "\n"                                                                                          \
    "Without SATNAMES.LST in the current directory, ovrank writes the names of\n"                 \
    "the occupied slots into SATNAMES.LST, one per line. Reorder, delete, repeat\n"               \
    "or add lines with any text editor, then run ovrank again: it renames the\n"                  \
    "database to OVORB.BAK, writes a new OV.ORB in the order of the list,\n"                      \
    "reports what was copied, created, deleted and duplicated, and deletes\n"                     \
    "SATNAMES.LST. A name that no slot has becomes a dummy satellite.\n"                          \
    "\n"                                                                                          \
    "  -n, --dry-run  show the report of the update without changing OV.ORB\n"                    \
    "                 (with --edit it still writes SATNAMES.LST if there is\n"                    \
    "                 none, and deletes it again if it holds no names or\n"                       \
    "                 changes nothing)\n"                                                         \
    "  -e, --edit     do it all in one run: write SATNAMES.LST if there is none,\n"               \
    "                 open it in your editor, then show the report and ask\n"                     \
    "                 before updating (an empty list calls the update off)\n"                     \
    "  -a, --arrange  as --edit, with the list arranged on the screen instead of\n"               \
    "                 in an editor, and what it would do shown as you go\n"                       \
    "                 (needs a terminal; press ? there for its keys)\n"                           \
    "  -y, --yes      with --edit or --arrange: update without asking\n"                          \
    "      --undo     swap OV.ORB and OVORB.BAK, so that the database from\n"                     \
    "                 before the last update is back (a second --undo\n"                          \
    "                 redoes the update); without OV.ORB, restore it from\n"                      \
    "                 OVORB.BAK\n"                                                                \
    "  -h, --help     show this text\n"                                                           \
    "      --version  show the version\n"                                                         \
    "Short options can be combined, as in -ey.\n"                                                 \
    "\n"                                                                                          \
    "Environment:\n"                                                                              \
    "  ORVESSA        the directory that holds OV.ORB (else the current one)\n"                   \
    "  VISUAL, EDITOR the editor for --edit, a command for the shell (else vi,\n"                 \
    "                 or notepad on Windows)\n"                                                   \
    "\n"                                                                                          \
    "Files: OV.ORB, OVORB.BAK, SATNAMES.LST; OVORB.TMP and SATNAMES.TMP while\n"                  \
    "they are being written; OVORB.SWP while --undo swaps the databases (the\n"                   \
    "next run finishes a swap that was stopped).\n"                                               \
    "\n"                                                                                          \
    "Exit status: 0 when the run completes, 1 when it gives up (with --edit\n"                    \
    "also when the editor fails or the changes are not applied).\n"                               \
    "The manual page ovrank(1) explains every message.\n")                                        \
                                                                                                  \
  /* With a cause; written before anything else, the banner included. */                          \
  T(no_null_device, "Can't open the null device")                                                 \
  T(version, "ovrank 1.04\n")                                                                     \
  T(unknown_argument, "ovrank: unknown argument '%' (try --help)\n")                              \
  T(undo_goes_alone, "ovrank: --undo goes with no other option (try --help)\n")                   \
  T(yes_needs_edit, "ovrank: --yes goes only with --edit or --arrange (try --help)\n")            \
  T(edit_against_arrange, "ovrank: --edit and --arrange do not go together (try --help)\n")       \
  T(yes_against_dry_run, "ovrank: --yes and --dry-run do not go together (try --help)\n")         \
  T(internal_error, "ovrank: internal error: %\n")                                                \
  /* What the internal error says of an exception that says nothing itself. */                    \
  T(unknown_exception, "unknown exception")                                                       \
  T(database_not_found, "Sorry, I can't find OV.ORB anywhere.\n")                                 \
  T(database_is_directory, "OV.ORB is a directory, not a satellite database.\n")                  \
  T(database_size_implausible,                                                                    \
    "OV.ORB has % bytes; a satellite database has 4005 to 65535 bytes.\n")                        \
  /* With a cause. */                                                                             \
  T(cant_read_list, "Can't read SATNAMES.LST")                                                    \
  T(list_is_utf16, "SATNAMES.LST is UTF-16 text, not plain ASCII.  Aborting.\n")                  \
  T(finished_swap, "Finished an interrupted ovrank --undo.\n")                                    \
  T(took_back_swap, "Took back an interrupted ovrank --undo.\n")                                  \
  T(three_databases,                                                                              \
    "OV.ORB, OVORB.BAK and OVORB.SWP all exist.  Keep the database you want as OV.ORB and "       \
    "delete OVORB.SWP.  Aborting.\n")                                                             \
  /* With a cause. */                                                                             \
  T(cant_finish_swap, "Couldn't finish an interrupted ovrank --undo")                             \
  T(nothing_to_preview, "Nothing to preview: SATNAMES.LST is not in the current directory.\n")    \
                                                                                                  \
  /* the export */                                                                                \
                                                                                                  \
  T(scanning, "Scanning OV.ORB, and creating SATNAMES.LST ...\n")                                 \
  T(export_closing,                                                                               \
    "\n"                                                                                          \
    "SATNAMES.LST has been created.  Edit SATNAMES.LST with any text\n"                           \
    "editor that creates plain ASCII files.  Rearrange the names in\n"                            \
    "SATNAMES.LST to suit your needs, but make sure there is exactly\n"                           \
    "one name on each line.  Then run this program again to incorporate\n"                        \
    "the changes in the Orvessa satellite database.\n")                                           \
  /* With a cause. */                                                                             \
  T(cant_open_database, "Can't open OV.ORB")                                                      \
  T(cant_create_list, "Can't create SATNAMES.LST")                                                \
  T(error_creating_list, "Error creating SATNAMES.LST")                                           \
  /* Plain in the export, with a cause in the update and the preview. */                          \
  T(error_reading_database, "Error reading OV.ORB")                                               \
  T(error_writing_list, "Error writing SATNAMES.LST")                                             \
                                                                                                  \
  /* the update */                                                                                \
                                                                                                  \
  T(no_memory, "Couldn't get enough memory to hold the database.\n")                              \
  T(bad_drive, "Bad drive designator in ORVESSA path.")                                           \
  T(no_room_for_backup, "Not enough free disk space to create backup file.  Aborting.")           \
  T(updating, "Updating the Orvessa satellite database ...\n\n")                                  \
  T(long_line, "Warning: long line in SATNAMES.LST.  Truncated to:\n%\n")                         \
  T(update_in_progress, "OV.ORB is being updated by another ovrank.  Aborting.\n")                \
  T(backup_is_database, "OVORB.BAK is the same file as OV.ORB.  Aborting.\n")                     \
  /* With a cause. */                                                                             \
  T(cant_remove_old_backup, "Couldn't get rid of old OVORB.BAK file")                             \
  T(cant_rename_to_backup, "Couldn't rename OV.ORB to OVORB.BAK")                                 \
  T(cant_make_database, "Couldn't make a new OV.ORB")                                             \
  T(error_writing_database, "Error writing new OV.ORB file")                                      \
  T(error_creating_database, "Error creating new OV.ORB file")                                    \
  T(cant_restore_backup, "Couldn't rename OVORB.BAK back to OV.ORB")                              \
  T(cant_delete_list, "Couldn't delete SATNAMES.LST")                                             \
                                                                                                  \
  /* the report of the update and of the dry run */                                               \
                                                                                                  \
  T(copied, "Copied % satellites from old OV.ORB.\n")                                             \
  T(created_dummies, "Created % dummy satellites with new names.\n")                              \
  T(deleted, "Deleted satellite %.\n")                                                            \
  T(duplicated_once, "Duplicated satellite %.\n")                                                 \
  T(duplicated_times, "Duplicated satellite % % times.\n")                                        \
  T(updated, "\nOV.ORB has been updated.\n")                                                      \
  T(list_deleted, "SATNAMES.LST file has been deleted.\n")                                        \
  T(dry_run_done, "\nDry run: nothing was changed.\n")                                            \
                                                                                                  \
  /* the edit */                                                                                  \
                                                                                                  \
  T(editor_failed, "The editor \"%\" ended with status %.\n")                                     \
  T(editor_killed, "The editor \"%\" was ended by signal %.\n")                                   \
  /* With a cause. */                                                                             \
  T(cant_run_editor, "Couldn't run the editor \"%\"")                                             \
  /* After any of the three above, when the list was there before the run. */                     \
  T(list_kept_unchanged, "Nothing was changed, and SATNAMES.LST is kept.\n")                      \
  T(list_holds_no_names, "SATNAMES.LST holds no names.  Nothing was changed.\n")                  \
  T(already_in_order, "OV.ORB already has this order.  Nothing was changed.\n")                   \
  T(apply_question, "Apply these changes to OV.ORB? [y/N] ")                                      \
  T(no_terminal, "There is no terminal to ask on, and no --yes.  Nothing was changed.\n")         \
  /* Also after a failed editor, once the list this run exported is gone. */                      \
  T(declined, "Nothing was changed.\n")                                                           \
  T(changed_after_report,                                                                         \
    "OV.ORB or SATNAMES.LST changed after the report was shown.  Nothing was changed.\n")         \
  /* The arrangement: before any of the above, and instead of the editor's */                     \
  /* three lines. */                                                                              \
  T(no_terminal_to_arrange,                                                                       \
    "There is no terminal to arrange the list on.  Nothing was changed.\n")                       \
  T(arranger_quit, "The arranger was quit.\n")                                                    \
  T(arranger_stopped, "The arranger was ended by signal %.\n")                                    \
  T(terminal_closed, "The terminal was closed.\n")                                                \
  /* With a cause. */                                                                             \
  T(terminal_failed, "The terminal failed")                                                       \
  /* After the dry run's end, and after any of the three above. */                                \
  T(list_kept_for_later,                                                                          \
    "SATNAMES.LST is kept.  Run ovrank to apply it, or ovrank --edit to\n"                        \
    "edit it again.\n")                                                                           \
  /* The same after the arrangement. */                                                           \
  T(list_kept_for_arranging,                                                                      \
    "SATNAMES.LST is kept.  Run ovrank to apply it, or ovrank --arrange to\n"                     \
    "arrange it again.\n")                                                                        \
                                                                                                  \
  /* the undo */                                                                                  \
                                                                                                  \
  T(swapped, "Swapped OV.ORB and OVORB.BAK.  Run ovrank --undo again to swap them back.\n")       \
  T(restored, "Restored OV.ORB from OVORB.BAK.\n")                                                \
  T(no_backup_to_undo, "There is no OVORB.BAK, so there is no update to undo.\n")                 \
  T(backup_is_directory, "OVORB.BAK is a directory, not a satellite database.\n")                 \
  T(backup_size_implausible,                                                                      \
    "OVORB.BAK has % bytes; a satellite database has 4005 to 65535 bytes.\n")                     \
  /* With a cause. */                                                                             \
  T(cant_read_backup, "Can't read OVORB.BAK")                                                     \
  T(cant_swap, "Couldn't swap OV.ORB and OVORB.BAK")                                              \
  T(cant_rename_database_to_swap, "Couldn't rename OV.ORB to OVORB.SWP")                          \
  T(cant_rename_backup_to_database, "Couldn't rename OVORB.BAK to OV.ORB")                        \
  T(cant_rename_swap_to_backup, "Couldn't rename OVORB.SWP to OVORB.BAK")                         \
  T(cant_rename_swap_to_database, "Couldn't rename OVORB.SWP to OV.ORB")                          \
  T(cant_rename_database_back, "Couldn't rename OV.ORB back to OVORB.BAK")                        \
  T(cant_rename_swap_back, "Couldn't rename OVORB.SWP back to OV.ORB")                            \
  T(cant_remove_swap, "Couldn't remove OVORB.SWP")                                                \
  /* Where the two databases are after a swap that failed: the last line. */                      \
  T(swap_put_back, "OV.ORB and OVORB.BAK are as they were.\n")                                    \
  T(swap_linked,                                                                                  \
    "OV.ORB and OVORB.BAK are as they were; OVORB.SWP is a second name of OV.ORB.\n")             \
  T(database_left_as_swap,                                                                        \
    "The database that was OV.ORB is now OVORB.SWP; OVORB.BAK is as it was.\n")                   \
  T(both_databases_moved,                                                                         \
    "The database that was OVORB.BAK is now OV.ORB, and the one that was OV.ORB\n"                \
    "is now OVORB.SWP.\n")                                                                        \
  /* After any of the three above. */                                                             \
  T(next_run_finishes, "The next run of ovrank finishes the swap.\n")                             \

// Each text by its name.
#define OVRANK_TEXT_CONSTANT(name, text) inline constexpr const char* name = text;
OVRANK_TEXTS(OVRANK_TEXT_CONSTANT)
#undef OVRANK_TEXT_CONSTANT

// The whole table, for what holds the texts against the manual page.
struct NamedText {
  // The identifier as spelled in the table, for instance "banner" for texts::banner. It points to
  // a string literal, so it lives as long as the program and is never freed. It is also the only
  // mark that tells the rows apart: whether a text is the usage text, or one written with a cause,
  // is not recorded here, so code that walks the table has to pick out such exceptions by name.
  const char* name;
  // The text before filling, with each "%" still in place and with a line end only where the entry
  // has one. It holds the same characters as the constant of that name, but the literal is
  // expanded a second time for this row and the two need not share an address, so compare contents
  // and not pointers.
  const char* text;
};
// The # makes a string of the name exactly as it is written in the entry, so the row cannot be
// given a name that differs from the table. The comma belongs to the macro because the entries of
// OVRANK_TEXTS stand one after another with no separator; the one left over after the last row is
// allowed in a braced list.
#define OVRANK_TEXT_ENTRY(name, text) NamedText{#name, text},
// Expands the same list as the constants above, so a new entry in OVRANK_TEXTS gets both its
// constant and its row, in the order of the list, with no second place to keep in step. The array
// takes its length from the rows, so it needs no count and has no end marker; a range-based for
// visits exactly the entries. The row macro must still be defined at this point, since
// OVRANK_TEXTS expands it here and not where the list is written.
inline constexpr NamedText table[] = {OVRANK_TEXTS(OVRANK_TEXT_ENTRY)};
#undef OVRANK_TEXT_ENTRY

}  // namespace ovrank::texts
