#pragma once

#include <mutex>
#include <string>

// The named temporary files that WriteFileReplacing leaves in a folder when its process is killed between giving the
// new content a name and renaming it over the old file. Each saving process holds a lock (flock) on its temporary for
// as long as the temporary exists, so one whose lock can be taken belongs to nobody.

// A temporary's name: ".tolvaner-", ten of [0-9a-z], ".tmp". Nothing else is ever taken for one.
bool IsTemporaryName(const std::string& name);

// A new temporary's name, drawn at random.
std::string NewTemporaryName();

// Removes every temporary in directory that no live process holds: regular files of a temporary's name only, never a
// symbolic link or anything else. A folder is looked through once a minute at most per process, so that a run saving
// thousands of files into one folder does not list it thousands of times. creating: the mutex under which this process
// creates and locks its own temporaries; held while each one found is tested and removed, so that one just created and
// not yet locked is never taken for stale.
void RemoveStaleTemporaries(const std::string& directory, std::mutex& creating);
