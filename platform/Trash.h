// Moving an entry a survey saw to the trash of its own file system, kept as the freedesktop.org
// trash is kept, so that file managers list it and can put it back. Nothing is ever copied.
#pragma once

#include <cstdint>
#include <string>

enum class TrashOutcome {
    Trashed,
    NoTrash, // no trash on the entry's file system could take it: it stays where it was
    NotSeen, // the entry is no longer the one seen (swapped for a link or another entry)
    Failed,  // the system refused a step: see the error
};

struct TrashResult {
    TrashOutcome outcome = TrashOutcome::Failed;
    int error = 0;     // errno of NoTrash (the last trash's reason) and of Failed
    std::string trash; // the trash folder used, which holds files/ and info/
    std::string name;  // the entry's name in files/; its info file is info/NAME.trashinfo
};

// Moves the entry `name` of the open folder `parent` to the trash if it is still the file
// `device` and `inode`: the home trash ($XDG_DATA_HOME/Trash) on the home's file system, else
// $topdir/.Trash/$uid (only when .Trash is a sticky folder, not a link) or $topdir/.Trash-$uid
// of the entry's mount. The info file is made first under a name no other entry holds (NAME,
// NAME.2, ...), then the entry is renamed into files/. A name that is no entry's (SafeRemoval.h)
// fails with EINVAL.
TrashResult MoveToTrash(int parent, const std::string& name, uint64_t device, uint64_t inode);
