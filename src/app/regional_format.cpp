/*
 * Formats dates and times with the locale's short date and long time patterns, removing time-zone
 * fields from the time pattern in one scan that tracks quoted literals.
 */
#include "app/regional_format.h"

QString RegionalShortDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
}

QString RegionalLongTime(const QTime& time, const QLocale& locale) {
    return locale.toString(time, WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString WithoutTimeZone(const QString& timeFormat) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't') {
            result += c;
            continue;
        }
        // Drop the zone field and the blanks before it; the blanks after it go when nothing
        // but blanks precedes them.
        while (!result.isEmpty() && result.back() == u' ')
            result.chop(1);
        while (i + 1 < timeFormat.size() && timeFormat[i + 1] == u't')
            ++i;
        // With "HH:mm t" the blank before the t was chopped above; with "t HH:mm" nothing precedes
        // it, so the blanks after it are skipped, giving "HH:mm".
        if (result.isEmpty()) {
            while (i + 1 < timeFormat.size() && timeFormat[i + 1] == u' ')
                ++i;
        }
    }
    return result.trimmed();
}
