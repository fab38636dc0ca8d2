// What the person at the till is told when opening cut boxes at damaged frames (or read back boxes
// that a recovery moved away): what the damaged boxes hold, how many records were read back, where
// the copy of the damaged files lies, and what to do about what was lost.
//
// One table says, for every box of the till, what it holds in a shop's words and which advice fits
// its loss: the sales advice for the boxes of selling and cashing up, which exist nowhere else until
// they are sent; "fetched again" for the kinds the back end keeps and the till fetches from it again
// (a change made on this till and not sent yet is what may be lost); and a plain check for the
// rest, which nothing fetches again. A box the table does not know gets the plain check as well.
#pragma once

#include "db/box.h"

#include <QString>
#include <span>
#include <vector>

namespace vantro {

enum class DamageAdvice { sales, fetchedAgain, check };

struct DamagedBoxWords {
    const char *box; // as the shell names it (box names match without regard to case)
    const char *holds;
    DamageAdvice advice;
};

// One entry per box of the till, in the order of the shell's boxes.
std::span<const DamagedBoxWords> damagedBoxWords();
// The entry of the box named (any case); none for a box the table does not know.
const DamagedBoxWords *damagedBoxWordsOf(const QString &box);

// The text of the "Damaged Local Data" notice for the cuts (at least one).
QString damagedDataText(const std::vector<db::BoxCut> &cuts);

} // namespace vantro
