#pragma once

#include <QString>

// The engine replays a rollback journal lying beside a catalogue into it the
// next time the catalogue is opened: that is how a write cut off by a crash is
// undone. A journal that another catalogue left (files copied together after
// a crash) would write that catalogue's pages into this one and damage it.

// Looks at the journal beside the catalogue `database` (links followed)
// before anything opens it. A journal that belongs to another catalogue is
// renamed aside, to "<catalogue>-journal.other-catalogue" (or with a number
// after it when that name is taken), and the new name is returned so that the
// user can be told. A symbolic link under the journal's name is removed (it
// is no journal of the engine's, and a write would go where it leads).
// Nothing changes, and the result is empty, when there is no journal, when it
// belongs to this catalogue or would replay nothing, or when another program
// has the catalogue open (a journal then may be its write in flight). Throws
// FileError when a foreign journal, or a link, cannot be moved aside.
//
// Whose journal it is: a journal carries the pages it saved as they were
// written to the file, and the first page of an encrypted catalogue begins
// with the catalogue's own random salt. When the journal holds no first page,
// both files are copied beside the catalogue and the copy is opened: a
// journal of this catalogue replays into a sound one, another's does not.
QString SetAsideForeignJournal(const QString& database, const QString& password);

// What the user is told when a journal was set aside to `aside`.
QString ForeignJournalNote(const QString& database, const QString& aside);
