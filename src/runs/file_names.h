// Every file the program works with, by name: what the name means, where
// it lies, and what a run does with an entry of that name that it did not
// make itself. No name serves two purposes. The runs take their names and
// their leftover rules from here (the creation of a file that is only ever
// being written removes a leftover first; start-up finishes a stopped swap),
// and the manual page's FILES section is checked against this table. The
// Windows host also keeps its lock as OVORB.LCK in the database directory
// while an update runs; the system deletes it when it is closed.
#pragma once

#include <string>

namespace ovrank {

enum class Where {
  database_directory,  // where OV.ORB was found: the ORVESSA directory or the current one
  current_directory,
};

// What a run does with an entry of the name that it did not make itself.
enum class Leftover {
  kept,         // it holds the user's data: no run removes it by surprise
  removed,      // only ever a file being written: the run that writes one
                // removes the entry (never what a link points to) first
  finish_swap,  // an undo was stopped half-way: every run first finishes it
};

struct FileName {
  const char* name;
  Where where;
  const char* meaning;
  Leftover leftover;
};

namespace files {

// Made by the update, by renaming OVORB.TMP, and by the undo, by renaming
// OVORB.BAK or OVORB.SWP; no run deletes it.
inline constexpr FileName database{"OV.ORB", Where::database_directory, "The orbital database",
                                   Leftover::kept};

// Made by the update, by renaming OV.ORB, and by the undo; deleted by the
// update once OV.ORB and SATNAMES.LST are read and OVORB.TMP is made.
inline constexpr FileName backup{"OVORB.BAK", Where::database_directory,
                                 "The old database, kept by the update", Leftover::kept};

inline constexpr FileName new_database{"OVORB.TMP", Where::database_directory,
                                       "The new database while the update writes it",
                                       Leftover::removed};

// Made by the undo where the file system cannot exchange two names in one
// step. No run deletes a database under it: a second name of OV.ORB is
// removed, any other is renamed to OV.ORB or OVORB.BAK.
inline constexpr FileName swap{"OVORB.SWP", Where::database_directory,
                               "One of the two databases while", Leftover::finish_swap};

// Made by the export, by renaming SATNAMES.TMP, and by the user; deleted by
// the update once it is applied, by an edit that changes nothing, and by an
// edit or arrangement that exported it and is not applied.
inline constexpr FileName list{"SATNAMES.LST", Where::current_directory, "The name list",
                               Leftover::kept};

inline constexpr FileName new_list{"SATNAMES.TMP", Where::current_directory,
                                   "The name list while the export writes it", Leftover::removed};

// In the order the manual page lists them.
inline constexpr const FileName* all[] = {&database, &list, &backup, &new_database, &swap, &new_list};

}  // namespace files

// The path of the file for a database directory prefix ("" or a prefix
// that ends in the directory separator).
inline std::string path_of(const FileName& file, const std::string& directory_prefix) {
  return file.where == Where::database_directory ? directory_prefix + file.name
                                                 : std::string(file.name);
}

}  // namespace ovrank
