/*
 * Builds date and time texts from the locale's own formats. The time text comes from the locale's
 * short time format: SplitFormat cuts it into field and literal pieces, ClockTimeFormat finds the
 * first hour, minute and day-period fields, and it rebuilds a format with seconds. Literals that
 * go back into the format are quoted again by Quoted, so Qt reads them as text.
 */
#include "app/core/regional_format.h"

#include <vector>

namespace {

// A piece of a Qt date-time format: a run of one field letter, or literal text (quotes
// removed).
struct TFormatPiece {
    bool field = false;
    QString text;
};

// A run of one letter becomes one field piece, and adjacent literals merge into one piece; for
// example "h:mm 'Uhr' AP" gives h, ":", mm, " Uhr ", AP.
std::vector<TFormatPiece> SplitFormat(const QString& format) {
    std::vector<TFormatPiece> pieces;
    const auto addLiteral = [&](QChar c) {
        if (pieces.empty() || pieces.back().field)
            pieces.push_back({false, {}});
        pieces.back().text += c;
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A quoted literal; '' inside quotes or alone is one quote.
            qsizetype end = i + 1;
            while (end < format.size() && format[end] != u'\'')
                ++end;
            // An opening quote with no closing quote makes the rest of the format literal.
            if (end == i + 1)
                addLiteral(u'\'');
            for (qsizetype k = i + 1; k < end; ++k)
                addLiteral(format[k]);
            i = end;
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter) {
            addLiteral(c);
            continue;
        }
        qsizetype end = i + 1;
        // The pair is joined so the designator is one piece even though its two letters differ.
        if ((c == u'A' || c == u'a') && end < format.size() &&
            format[end] == (c == u'A' ? u'P' : u'p'))
            ++end; // "AP" and "ap" are one field
        else
            while (end < format.size() && format[end] == c)
                ++end;
        pieces.push_back({true, format.mid(i, end - i)});
        // The loop's ++i then lands on the first character after the field.
        i = end - 1;
    }
    return pieces;
}

bool IsField(const TFormatPiece& piece, std::initializer_list<char16_t> letters) {
    if (!piece.field)
        return false;
    for (const char16_t letter : letters) {
        // Only the first letter is checked, and field pieces are never empty.
        if (piece.text[0] == QChar(letter))
            return true;
    }
    return false;
}

QString Quoted(const QString& literal) {
    if (literal.isEmpty())
        return {};
    QString text = literal;
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

} // namespace

QString RegionalShortDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
}

QString RegionalLongTime(const QTime& time, const QLocale& locale) {
    return locale.toString(time, ClockTimeFormat(locale.timeFormat(QLocale::ShortFormat)));
}

QString ClockTimeFormat(const QString& shortTimeFormat) {
    const std::vector<TFormatPiece> pieces = SplitFormat(shortTimeFormat);
    int hour = -1;
    int minute = -1;
    int dayPeriod = -1;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (hour < 0 && IsField(pieces[i], {u'h', u'H'}))
            hour = i;
        else if (minute < 0 && IsField(pieces[i], {u'm'}))
            minute = i;
        else if (dayPeriod < 0 && IsField(pieces[i], {u'a', u'A', u'b', u'B'}))
            dayPeriod = i;
    }
    // A format without hours or minutes, or with minutes before hours, falls back to a 24-hour
    // clock.
    if (hour < 0 || minute < 0 || minute < hour)
        return QStringLiteral("HH:mm:ss");

    QString separator;
    // Only literals between the hour and minute fields form the separator: "H.mm" gives ".", so
    // the clock becomes "H'.'mm'.'ss"; blank text becomes ":".
    for (int i = hour + 1; i < minute; ++i) {
        if (!pieces[i].field)
            separator += pieces[i].text;
    }
    if (separator.trimmed().isEmpty())
        separator = QStringLiteral(":");
    // The locale's hour field is kept as it is (h or HH), which keeps its 12- or 24-hour form and
    // padding; minutes and seconds are always two digits.
    const QString clock =
        pieces[hour].text + Quoted(separator) + QStringLiteral("mm") + Quoted(separator) + "ss";
    if (dayPeriod < 0)
        return clock;

    // Qt does not know CLDR's day period "B"; it stands where the AM/PM designator goes.
    const QString designator =
        IsField(pieces[dayPeriod], {u'b', u'B'}) ? QStringLiteral("AP") : pieces[dayPeriod].text;
    const auto literalBetween = [&](int from, int to) {
        QString text;
        for (int i = from + 1; i < to; ++i) {
            if (!pieces[i].field)
                text += pieces[i].text;
        }
        return Quoted(text);
    };
    // "AP h:mm" gives "AP' 'h':'mm':'ss"; "h:mm AP" takes the next line and gives "h':'mm':'ss'
    // 'AP".
    if (dayPeriod < hour)
        return designator + literalBetween(dayPeriod, hour) + clock;
    return clock + literalBetween(minute, dayPeriod) + designator;
}
