/*
 * Reads the skin's style JSON into a text style and a button style, and turns a "fontcolor" string
 * into an opaque ARGB value. ReadStyle starts each style from its defaults and copies only the
 * members present with the right JSON type.
 */
#include "preview/PreviewStyle.h"

#include <rapidjson/document.h>

namespace preview {

namespace {

void ReadInt(const rapidjson::Value& object, const char* key, int& out) {
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd()) {
        return;
    }
    const rapidjson::Value& value = member->value;
    // Only whole numbers that fit are integers; 1.5 or 1e30 keep the value.
    if (value.IsInt()) {
        out = value.GetInt();
    }
}

void ReadString(const rapidjson::Value& object, const char* key, std::string& out) {
    const auto member = object.FindMember(key);
    if (member != object.MemberEnd() && member->value.IsString()) {
        // Uses the stored length, so embedded NUL characters are kept.
        out.assign(member->value.GetString(), member->value.GetStringLength());
    }
}

PreviewStyle ReadStyle(const rapidjson::Value& object) {
    PreviewStyle style;
    ReadString(object, "font", style.font);
    ReadInt(object, "fontsize", style.fontsize);
    ReadString(object, "fontcolor", style.fontcolor);
    ReadInt(object, "stretch", style.stretch);
    ReadInt(object, "top", style.top);
    ReadInt(object, "left", style.left);
    ReadInt(object, "bottom", style.bottom);
    ReadInt(object, "right", style.right);
    return style;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

bool ReadPreviewStyles(std::string_view json, PreviewStyle& textStyle, PreviewStyle& buttonStyle) {
    rapidjson::Document document;
    // With this flag, text after the first JSON value is ignored rather than rejected.
    document.Parse<rapidjson::kParseStopWhenDoneFlag>(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    const auto text = document.FindMember("text");
    const auto button = document.FindMember("button");
    // Both members are checked before either style is replaced, so a failure changes neither.
    if (text == document.MemberEnd() || button == document.MemberEnd() || !text->value.IsObject() ||
        !button->value.IsObject()) {
        return false;
    }
    textStyle = ReadStyle(text->value);
    buttonStyle = ReadStyle(button->value);
    return true;
}

std::uint32_t ParseFontColor(std::string_view text) {
    constexpr std::uint32_t kBlack = 0xFF000000u;
    // The '#' is removed only from 7-character text: "#1A2B3C" and "1A2B3C" both give 0xFF1A2B3C,
    // while "#FFF" gives black.
    if (text.size() == 7 && text.front() == '#') {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return kBlack;
    }
    std::uint32_t rgb = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return kBlack;
        }
        // Six hex digits fit in 24 bits, so the value cannot overflow.
        rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    return kBlack | rgb;
}

} // namespace preview
