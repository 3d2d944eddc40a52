#pragma once

#include <QString>

namespace vorn::test {

// Writes beside the SQLite database at `database` the rollback journal that a writer leaves
// when it dies while committing a transaction over several databases: hot, with no page to
// roll back, and naming `superJournal` as that transaction's super-journal. SQLite opening the
// database rolls the journal back and then deletes the super-journal, whatever file that is,
// once no journal it lists still names it.
void writeHotJournal(const QString& database, const QString& superJournal);

} // namespace vorn::test
