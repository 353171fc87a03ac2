#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

// The date and time texts of the user's regional settings that a page shows.

// The short date format of the locale ("2024/05/03" in Japan, "5/3/24" in the US).
QString RegionalShortDate(const QDate& date, const QLocale& locale = QLocale::system());

// The long time format of the locale without its time zone: hours, minutes and seconds with
// the regional separator and, where the region uses one, the AM/PM designator.
QString RegionalLongTime(const QTime& time, const QLocale& locale = QLocale::system());

// A Qt time format with every time-zone field ("t" outside quotes) and the blanks that set it
// off removed.
QString WithoutTimeZone(const QString& timeFormat);
