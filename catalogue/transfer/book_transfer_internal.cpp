/*
 * Helpers the transfer code shares: choosing the connection a transfer goes through, counting a
 * category path's levels to refuse one deeper than kDeepestCategoryPath, and the system's text for
 * an errno value.
 */
#include "transfer/book_transfer_internal.h"

#include <cstring>

namespace TransferInternals {

std::shared_ptr<Connection> ConnectionFor(const QString& connectionString, TransferConnection which)
{
    return which == TransferConnection::Own ? OwnConnectionOf(connectionString) : SharedConnectionOf(connectionString);
}

// ---------------------------------------------------------------- categories

qsizetype LevelCount(QStringView path)
{
    qsizetype levels = 0;
    // Counts the levels CategoryLevels yields, blank ones passed over, so "A > B > C" gives 3.
    for ([[maybe_unused]] const QStringView level : CategoryLevels(path))
        ++levels;
    return levels;
}

// Why a path is not laid out; nothing when it may be.
std::optional<QString> TooDeep(QStringView path)
{
    const qsizetype levels = LevelCount(path);
    // A path of exactly 100 levels is still laid out; 101 is refused.
    if (levels <= kDeepestCategoryPath)
        return std::nullopt;
    return QStringLiteral("the category path has %1 levels, more than the %2 a path may have")
        .arg(Number(levels), Number(kDeepestCategoryPath));
}

// ---------------------------------------------------------------- files read

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace TransferInternals
