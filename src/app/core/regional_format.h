#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

// The date and time texts of the user's regional settings that a page shows.

// The short date format of the locale ("2024/05/03" in Japan, "5/3/24" in the US).
QString RegionalShortDate(const QDate& date, const QLocale& locale = QLocale::system());

// The time of day as the region writes it, to the second: hours, minutes and seconds joined
// by the region's time separator and, where the region uses one, the AM/PM designator. No
// time zone, and none of the words that some long formats carry ("8時24分01秒").
QString RegionalLongTime(const QTime& time, const QLocale& locale = QLocale::system());

// The Qt time format RegionalLongTime uses, made from the locale's short time format (hours
// and minutes): seconds after the minutes with the separator found between hours and
// minutes (":" when there is none), the AM/PM field kept on its side with the literal that
// sets it off; every other field and literal dropped.
QString ClockTimeFormat(const QString& shortTimeFormat);
