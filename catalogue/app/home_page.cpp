/*
 * Yields the build-time home page macro, or an empty string.
 */
#include "app/home_page.h"

QString HomePageAddress()
{
#ifdef TOMEKEEP_HOMEPAGE
    return QStringLiteral(TOMEKEEP_HOMEPAGE);
#else
    return QString();
#endif
}
