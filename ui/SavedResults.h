#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The saved results page: one HTML template per interface language with the
// placeholders %1 to %18, filled from what the results page shows.

// Symbol shown before a row title for a row result (PASS, MINSPEC, UNKNOWN,
// FAIL); empty for any other value.
QString SavedResultSymbol(int result);

// Reads the template of a language code. A code without a template of its own
// (fr_FR) uses the template of its language (fr), then English. Empty text when
// none can be read.
QString LoadSavedResultsTemplate(const QString& languageCode);

// Rewrites "<", ">" and "&" as \u003c, \u003e and \u0026 so that the JSON can
// sit inside an HTML comment without ending it. Those characters only occur
// inside JSON strings, where the escape denotes the same character.
std::string EscapeJsonForHtmlComment(const std::string& json);

// Replaces every %1..%99 of the template with values[n - 1] in one pass, so
// text that arrives through a value (a device name holding "%3") is never
// substituted again. Placeholders without a value are kept as they are.
QString FillPlaceholders(const QString& templateText, const QStringList& values);

// Cuts the text between the marker lines of a saved page; empty when the
// markers are missing.
QString ExtractSavedResultsJson(const QString& page);

extern const char* const kSavedJsonBeginMarker;
extern const char* const kSavedJsonEndMarker;
