// Every file the program works with, by name: what the name means, which
// run creates it, which run may remove it, and what it means when a run
// finds it where no run of its own left it. No name serves two purposes,
// and every run takes its names and its leftover rules from here. (The
// Windows host also keeps its lock as OVORB.LCK in the database directory
// while an update runs; the system deletes it when it is closed.)
#pragma once

#include <string>

namespace ovrank {

enum class Place {
  database_directory,  // where OV.ORB was found: the ORVESSA directory or the current one
  current_directory,
};

// What a run does with an entry of the name that it did not make itself.
enum class Leftover {
  kept,         // it holds the user's data: no run removes it by surprise
  removed,      // only ever a file being written: the entry (never what a link
                // points to) is removed before the name is created again
  finish_swap,  // an undo was stopped half-way: every run first finishes it
};

struct FileName {
  const char* name;
  Place place;
  const char* meaning;
  const char* created_by;
  const char* removed_by;
  Leftover leftover;
};

namespace files {

inline constexpr FileName database{
    "OV.ORB", Place::database_directory, "the satellite database",
    "the update, by renaming OVORB.TMP; the undo, by renaming OVORB.BAK or OVORB.SWP",
    "no run: the update and the undo only rename it", Leftover::kept};

inline constexpr FileName backup{
    "OVORB.BAK", Place::database_directory, "the database from before the last update",
    "the update, by renaming OV.ORB; the undo, by renaming OV.ORB or OVORB.SWP",
    "the update, once OV.ORB and SATNAMES.LST are read and OVORB.TMP is made", Leftover::kept};

inline constexpr FileName new_database{
    "OVORB.TMP", Place::database_directory, "the new database while the update writes it",
    "the update", "the update: after a failure, and as a leftover before it creates its own",
    Leftover::removed};

inline constexpr FileName swap{
    "OVORB.SWP", Place::database_directory,
    "one of the two databases while the undo exchanges them in several steps",
    "the undo, where the file system cannot exchange two names in one step",
    "no run deletes a database under it: a second name of OV.ORB is removed, any other is "
    "renamed to OV.ORB or OVORB.BAK",
    Leftover::finish_swap};

inline constexpr FileName list{
    "SATNAMES.LST", Place::current_directory, "the names in the order the user wants",
    "the export, by renaming SATNAMES.TMP; the user",
    "the update once it is applied; an edit that changes nothing; an edit whose editor failed "
    "on the list it exported",
    Leftover::kept};

inline constexpr FileName new_list{
    "SATNAMES.TMP", Place::current_directory, "the list while the export writes it",
    "the export", "the export: after a failure, and as a leftover before it creates its own",
    Leftover::removed};

}  // namespace files

// The path of the file for a database directory prefix ("" or a prefix
// that ends in the directory separator).
inline std::string path_of(const FileName& file, const std::string& directory_prefix) {
  return file.place == Place::database_directory ? directory_prefix + file.name
                                                 : std::string(file.name);
}

}  // namespace ovrank
