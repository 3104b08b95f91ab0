/*
 * Builds the text of a saved results page and gets the JSON back out of one. A template comes from
 * the Qt resources, FillPlaceholders puts the values into it, and ExtractSavedResultsJson cuts out
 * what lies between the two markers. The cut text keeps any escapes made by
 * EscapeJsonForHtmlComment, which a JSON parser turns back into the characters.
 */
#include "ui/SavedResults.h"

#include <QFile>

const char* const kSavedJsonBeginMarker = "// BEGIN_JSON_SERIALIZED_RESULTS";
const char* const kSavedJsonEndMarker = "// END_JSON_SERIALIZED_RESULTS";

QString SavedResultSymbol(int result)
{
    switch (result) {
    case 0: return QStringLiteral("<font color=\"green\">+</font>");
    case 1: return QStringLiteral("<font color=\"green\">-</font>");
    case 3: return QStringLiteral("<font color=\"#efca00\">?</font>");
    case 2: return QStringLiteral("<font color=\"red\">X</font>");
    default: return QString();
    }
}

namespace {
// Leaves *text untouched on failure, so the caller can try the next code with the same variable.
bool ReadTemplate(const QString& code, QString* text)
{
    QFile file(QStringLiteral(":/CompatWindow/Resources/SavedResultsTemplate_") + code + QStringLiteral(".html"));
    if (code.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray bytes = file.readAll();
    // Decoded up to the first NUL; a leading byte-order mark is not part of the page.
    QString decoded = QString::fromUtf8(bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), bytes.size())));
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    *text = decoded;
    return true;
}
}  // namespace

QString LoadSavedResultsTemplate(const QString& languageCode)
{
    QString text;
    if (ReadTemplate(languageCode, &text))
        return text;
    const int underscore = languageCode.indexOf(QLatin1Char('_'));
    // For "fr_FR" the underscore is at 2 and left(2) gives "fr"; a code that starts with an
    // underscore has no language part and goes on to English.
    if (underscore > 0 && ReadTemplate(languageCode.left(underscore), &text))
        return text;
    if (ReadTemplate(QStringLiteral("en"), &text))
        return text;
    return QString();
}

std::string EscapeJsonForHtmlComment(const std::string& json)
{
    std::string out;
    out.reserve(json.size() + json.size() / 16);
    // Going byte by byte is fine for UTF-8, since no byte of a multi-byte character equals one of
    // these three.
    for (char c : json) {
        switch (c) {
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += c;
        }
    }
    return out;
}

QString FillPlaceholders(const QString& templateText, const QStringList& values)
{
    QString out;
    out.reserve(templateText.size() + 4096);
    const int length = templateText.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = templateText.at(i);
        if (c == QLatin1Char('%') && i + 1 < length && templateText.at(i + 1).isDigit() &&
            templateText.at(i + 1) != QLatin1Char('0')) {
            // Same placeholder syntax as QString::arg: one or two digits, 1 to 99.
            int number = templateText.at(i + 1).digitValue();
            int used = 1;
            if (i + 2 < length && templateText.at(i + 2).isDigit()) {
                number = number * 10 + templateText.at(i + 2).digitValue();
                used = 2;
            }
            // With 18 values "%12" gives value 12, and i += 2 plus the loop's own step passes all
            // three characters. With 5 values the percent sign is copied below and the digits
            // follow as plain text; it is not read as %1 and a 2.
            if (number <= values.size()) {
                out += values.at(number - 1);
                i += used;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString ExtractSavedResultsJson(const QString& page)
{
    const QString begin = QLatin1String(kSavedJsonBeginMarker);
    const QString end = QLatin1String(kSavedJsonEndMarker);
    const int start = page.indexOf(begin);
    if (start < 0)
        return QString();
    // Searching from behind the begin marker ignores an end marker that stands before it.
    const int from = start + begin.size();
    const int stop = page.indexOf(end, from);
    if (stop < 0)
        return QString();
    return page.mid(from, stop - from).trimmed();
}
