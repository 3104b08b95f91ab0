#pragma once
// How the programs write a JSON document for people and tools (the results,
// the advice, the database check): pretty-printed with four blanks, opening with
// the version of the program that wrote it.

#include "ToolVersion.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <string>
#include <string_view>

namespace HVX {
namespace Compat {

class JsonDocumentWriter {
public:
    using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

    // The root object is open and holds "Version".
    JsonDocumentWriter() : writer_(buffer_)
    {
        writer_.SetIndent(' ', 4);
        writer_.StartObject();
        writer_.Key("Version");
        Text(HVX::ToolVersion);
    }
    JsonDocumentWriter(const JsonDocumentWriter&) = delete;
    JsonDocumentWriter& operator=(const JsonDocumentWriter&) = delete;

    Writer& W() { return writer_; }

    // Length-aware, so an embedded NUL is escaped rather than ending the text.
    void Text(std::string_view text) { writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size())); }

    // Closes the root object; the document, without a line end.
    std::string Finish()
    {
        writer_.EndObject();
        return std::string(buffer_.GetString(), buffer_.GetSize());
    }

private:
    rapidjson::StringBuffer buffer_;
    Writer writer_;
};

}  // namespace Compat
}  // namespace HVX
