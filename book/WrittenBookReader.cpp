/*
 * Reads a book from the XML text the program writes, one element per line, in a fixed order:
 * declaration, book, items, actions, chapters, extendinfos, the closing book tag, and nothing
 * after. Item and action lines are first matched byte for byte against the writer's layout through
 * ExactLine. A line that does not match is parsed by XmlElementLine, and its attributes are taken
 * by name. Every record goes to a BookBuilder in file order, and the book is taken from it only at
 * the end. Any departure from this shape gives OtherForm; a record the builder turns down gives
 * Refused.
 */
#include "book/WrittenBookReader.h"

#include <cstring>

namespace book {

namespace {

// Attribute names of a branch's option links, one per option position.
constexpr std::string_view kSelectNames[kMaxSelects] = {"select_0", "select_1", "select_2",
                                                        "select_3"};

// The text's lines, one at a time, without their line ends.
class Lines {
public:
    explicit Lines(std::string_view text) : m_text(text) {}

    // Returns the text up to the next newline, without it; a carriage return before the newline
    // stays in the line. For "a\nb" the calls give "a", then "b", then false. A final newline
    // yields no empty last line, but "a\n\n" gives "a" and then "".
    bool Next(std::string_view& line) {
        if (m_at >= m_text.size()) {
            return false;
        }
        const void* end = std::memchr(m_text.data() + m_at, '\n', m_text.size() - m_at);
        const std::size_t stop =
            end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - m_text.data())
                           : m_text.size();
        line = m_text.substr(m_at, stop - m_at);
        // The position moves past the newline when there is one, else to the end, so AtEnd turns
        // true after the last line.
        m_at = end != nullptr ? stop + 1 : stop;
        return true;
    }

    bool AtEnd() const { return m_at >= m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// The next line read into `element`: false at the end or off the form.
bool NextElement(Lines& lines, XmlElementLine& element) {
    std::string_view line;
    return lines.Next(line) && element.Read(line);
}

bool IsStart(const XmlElementLine& element, int depth, std::string_view name) {
    return !element.IsEnd() && element.Depth() == depth && element.Name() == name;
}

bool IsEndOf(const XmlElementLine& element, int depth, std::string_view name) {
    return element.IsEnd() && element.Depth() == depth && element.Name() == name;
}

// The general reader's as_bool: true when the value starts with 1, t, T, y
// or Y.
bool AsBool(std::string_view value) {
    // For example "true", "Yes" and "1" give true, while "false", "0" and an empty value give
    // false.
    return !value.empty() &&
           std::string_view("1tTyY").find(value.front()) != std::string_view::npos;
}

// The exact lines the writer writes for items and actions, read without the
// general line reader's attribute list; any other line goes to it.
class ExactLine {
public:
    explicit ExactLine(std::string_view line) : m_line(line) {}

    // Matches `text` at the current position and moves past it; on a mismatch the position stays.
    bool Literal(std::string_view text) {
        if (m_line.substr(m_at, text.size()) != text) {
            return false;
        }
        m_at += text.size();
        return true;
    }
    // A number and its closing quote.
    bool Number(int& value) {
        // Everything up to the next double quote is the number, so the preceding Literal must
        // already have consumed the opening quote. For `12" chapter=` this reads 12 and leaves the
        // position after the quote.
        const std::size_t start = m_at;
        while (m_at < m_line.size() && m_line[m_at] != '"') {
            ++m_at;
        }
        // A line with no closing quote, or text that ParseInt rejects, fails the match.
        if (m_at >= m_line.size() ||
            !XmlElementLine::ParseInt(m_line.substr(start, m_at - start), value)) {
            return false;
        }
        ++m_at;
        return true;
    }
    bool Text(std::string& decoded, std::string_view& value) {
        return XmlElementLine::ReadValue(m_line, m_at, decoded, value);
    }
    bool AtEnd() const { return m_at == m_line.size(); }

private:
    std::string_view m_line;
    std::size_t m_at = 0;
};

// The writer's item layout is two tabs, then the five attributes in this order, each after one
// space, then " />" closing the line. Any other order, spacing or an added attribute sends the
// line to the general reader.
bool ExactItem(std::string_view line, ItemRecord& record, std::string& context,
               std::string& extend) {
    ExactLine in(line);
    return in.Literal("\t\t<item index=\"") && in.Number(record.index) &&
           in.Literal(" chapter=\"") && in.Number(record.chapter) && in.Literal(" type=\"") &&
           in.Number(record.type) && in.Literal(" context=\"") &&
           in.Text(context, record.context) && in.Literal(" extend=\"") &&
           in.Text(extend, record.extend) && in.Literal(" />") && in.AtEnd();
}

bool ExactAction(std::string_view line, ActionRecord& record) {
    // Reset first, so fields of an earlier action never carry over.
    record = ActionRecord{};
    ExactLine in(line);
    if (!in.Literal("\t\t<action index=\"") || !in.Number(record.index) ||
        !in.Literal(" type=\"") || !in.Number(record.type)) {
        return false;
    }
    record.hasType = true;
    // After index and type the writer puts only the link attribute that the type uses. An unlisted
    // type has none and must close right after type.
    switch (record.type) {
    case kActionNext:
        if (!in.Literal(" next=\"") || !in.Number(record.next)) {
            return false;
        }
        break;
    case kActionJump:
        if (!in.Literal(" jump=\"") || !in.Number(record.jump)) {
            return false;
        }
        break;
    case kActionContinue:
        if (!in.Literal(" continue=\"") || !in.Number(record.continued)) {
            return false;
        }
        break;
    case kActionSelect:
        // The count is checked before it indexes kAttributes; a count outside 0 to kMaxSelects
        // fails the exact match and leaves the line to ActionOf.
        if (!in.Literal(" select=\"") || !in.Number(record.selectCount) || record.selectCount < 0 ||
            record.selectCount > kMaxSelects) {
            return false;
        }
        for (int s = 0; s < record.selectCount; ++s) {
            static constexpr std::string_view kAttributes[kMaxSelects] = {
                " select_0=\"", " select_1=\"", " select_2=\"", " select_3=\""};
            if (!in.Literal(kAttributes[s]) || !in.Number(record.selects[s])) {
                return false;
            }
        }
        break;
    default:
        break;
    }
    return in.Literal(" />") && in.AtEnd();
}

} // namespace

bool WrittenBookReader::ItemOf(const XmlElementLine& line, ItemRecord& record) {
    // A self-closing item element at depth 2. Attributes may come in any order, unknown ones are
    // ignored, and each known name is checked with its own bit in `first`. An absent attribute
    // keeps the ItemRecord default.
    if (!IsStart(line, 2, "item") || !line.IsEmpty()) {
        return false;
    }
    // Reset here because a failed ExactItem may already have filled some fields of this record.
    record = ItemRecord{};
    FirstOfEachName first;
    for (std::size_t i = 0; i < line.AttributeCount(); ++i) {
        const std::string_view name = line.AttributeName(i);
        const std::string_view value = line.AttributeValue(i);
        if (name == "index" && first(1)) {
            if (!XmlElementLine::ParseInt(value, record.index)) {
                return false;
            }
        } else if (name == "chapter" && first(2)) {
            if (!XmlElementLine::ParseInt(value, record.chapter)) {
                return false;
            }
        } else if (name == "type" && first(4)) {
            if (!XmlElementLine::ParseInt(value, record.type)) {
                return false;
            }
        } else if (name == "context" && first(8)) {
            record.context = value;
        } else if (name == "extend" && first(16)) {
            record.extend = value;
        }
    }
    return true;
}

bool WrittenBookReader::ActionOf(const XmlElementLine& line, ActionRecord& record) {
    if (!IsStart(line, 2, "action") || !line.IsEmpty()) {
        return false;
    }
    record = ActionRecord{};
    FirstOfEachName first;
    for (std::size_t i = 0; i < line.AttributeCount(); ++i) {
        const std::string_view name = line.AttributeName(i);
        const std::string_view value = line.AttributeValue(i);
        int* number = nullptr;
        if (name == "type" && first(1)) {
            // An empty type leaves hasType false and the type at its default, and it is not parsed
            // as a number.
            record.hasType = !value.empty();
            if (!record.hasType) {
                continue;
            }
            number = &record.type;
        } else if (name == "index" && first(2)) {
            number = &record.index;
        } else if (name == "next" && first(4)) {
            number = &record.next;
        } else if (name == "jump" && first(8)) {
            number = &record.jump;
        } else if (name == "continue" && first(16)) {
            number = &record.continued;
        } else if (name == "select" && first(32)) {
            number = &record.selectCount;
        } else {
            // The select_N names use bits 64, 128, 256 and 512, above the six bits of the names
            // before them.
            for (int s = 0; s < kMaxSelects; ++s) {
                if (name == kSelectNames[s] && first(64u << s)) {
                    number = &record.selects[s];
                }
            }
        }
        // Only recognised names set `number`; any other attribute is ignored.
        if (number != nullptr && !XmlElementLine::ParseInt(value, *number)) {
            return false;
        }
    }
    return true;
}

bool WrittenBookReader::BookOf(const XmlElementLine& line, BookRecord& record) {
    // The root at depth 0 must open a block rather than close itself, since everything else lies
    // inside it.
    if (!IsStart(line, 0, "book") || line.IsEmpty()) {
        return false;
    }
    record = BookRecord{};
    FirstOfEachName first;
    for (std::size_t i = 0; i < line.AttributeCount(); ++i) {
        const std::string_view name = line.AttributeName(i);
        const std::string_view value = line.AttributeValue(i);
        if (name == "id" && first(1)) {
            if (!XmlElementLine::ParseInt(value, record.id)) {
                return false;
            }
        } else if (name == "name" && first(2)) {
            record.name = value;
        } else if (name == "author" && first(4)) {
            record.author = value;
        } else if (name == "first" && first(8)) {
            if (!XmlElementLine::ParseInt(value, record.first)) {
                return false;
            }
        } else if (name == "complete" && first(16)) {
            record.complete = AsBool(value);
        }
    }
    return true;
}

bool WrittenBookReader::ItemsOf(const XmlElementLine& line, int& count, int& nextId) {
    // Unlike the other records, items may be self-closing or an opening tag; Read checks which. A
    // missing count or currentindex stays 0.
    if (!IsStart(line, 1, "items")) {
        return false;
    }
    count = 0;
    nextId = 0;
    FirstOfEachName first;
    for (std::size_t i = 0; i < line.AttributeCount(); ++i) {
        const std::string_view name = line.AttributeName(i);
        if ((name == "count" && first(1) &&
             !XmlElementLine::ParseInt(line.AttributeValue(i), count)) ||
            (name == "currentindex" && first(2) &&
             !XmlElementLine::ParseInt(line.AttributeValue(i), nextId))) {
            return false;
        }
    }
    return true;
}

bool WrittenBookReader::ChapterOf(const XmlElementLine& line, int& index, std::string_view& name) {
    if (!IsStart(line, 2, "chapter") || !line.IsEmpty()) {
        return false;
    }
    index = 0;
    name = {};
    FirstOfEachName first;
    for (std::size_t i = 0; i < line.AttributeCount(); ++i) {
        const std::string_view attribute = line.AttributeName(i);
        if (attribute == "index" && first(1)) {
            if (!XmlElementLine::ParseInt(line.AttributeValue(i), index)) {
                return false;
            }
        } else if (attribute == "name" && first(2)) {
            name = line.AttributeValue(i);
        }
    }
    return true;
}

// Takes the first extendinfo attribute; with none the value is empty, so this fails only on the
// element itself.
bool WrittenBookReader::ExtendInfoOf(const XmlElementLine& line, std::string_view& value) {
    if (!IsStart(line, 1, "extendinfos") || !line.IsEmpty()) {
        return false;
    }
    value = {};
    for (std::size_t i = 0; i < line.AttributeCount(); ++i) {
        if (line.AttributeName(i) == "extendinfo") {
            value = line.AttributeValue(i);
            break;
        }
    }
    return true;
}

WrittenBookReader::Result
WrittenBookReader::Read(std::string_view text, std::unique_ptr<CBook>& book, std::string& reason) {
    Lines lines(text);
    std::string_view line;
    // The first line must equal kDeclaration exactly.
    if (!lines.Next(line) || line != kDeclaration) {
        return Result::OtherForm;
    }
    XmlElementLine element;
    BookRecord header;
    if (!NextElement(lines, element) || !BookOf(element, header)) {
        return Result::OtherForm;
    }
    // The header's first index reaches the builder before any item exists.
    BookBuilder builder(header.id, header.name, header.author, header.complete, header.first);

    int count = 0;
    int nextId = 0;
    if (!NextElement(lines, element) || !ItemsOf(element, count, nextId)) {
        return Result::OtherForm;
    }
    builder.BeginItems(count, nextId);
    // Copies the builder's explanation; `reason` is written only on this path.
    auto refused = [&]() {
        reason = builder.Reason();
        return Result::Refused;
    };
    if (!element.IsEmpty()) {
        ItemRecord item;
        std::string context;
        std::string extend;
        while (true) {
            if (!lines.Next(line)) {
                return Result::OtherForm;
            }
            // The exact match is tried first. The general reader also recognises the closing items
            // tag, so that tag ends the loop instead of reaching the builder.
            if (!ExactItem(line, item, context, extend)) {
                // A line that is not a readable element ends reading with OtherForm.
                if (!element.Read(line)) {
                    return Result::OtherForm;
                }
                if (IsEndOf(element, 1, "items")) {
                    break;
                }
                if (!ItemOf(element, item)) {
                    return Result::OtherForm;
                }
            }
            if (!builder.AddItem(item)) {
                return refused();
            }
        }
    }
    // Called whether or not items had content, and before the first action is added.
    builder.EndItems();

    // Actions must follow the items directly; a self-closing actions element skips the loop.
    if (!NextElement(lines, element) || !IsStart(element, 1, "actions")) {
        return Result::OtherForm;
    }
    if (!element.IsEmpty()) {
        ActionRecord action;
        while (true) {
            if (!lines.Next(line)) {
                return Result::OtherForm;
            }
            if (!ExactAction(line, action)) {
                if (!element.Read(line)) {
                    return Result::OtherForm;
                }
                if (IsEndOf(element, 1, "actions")) {
                    break;
                }
                if (!ActionOf(element, action)) {
                    return Result::OtherForm;
                }
            }
            if (!builder.AddAction(action)) {
                return refused();
            }
        }
    }

    if (!NextElement(lines, element) || !IsStart(element, 1, "chapters")) {
        return Result::OtherForm;
    }
    if (!element.IsEmpty()) {
        while (true) {
            // Chapter lines have no exact path and all go through the general reader.
            if (!NextElement(lines, element)) {
                return Result::OtherForm;
            }
            if (IsEndOf(element, 1, "chapters")) {
                break;
            }
            int index = 0;
            std::string_view chapterName;
            if (!ChapterOf(element, index, chapterName)) {
                return Result::OtherForm;
            }
            // Chapter names never make Read return Refused.
            builder.AddChapterName(index, chapterName);
        }
    }

    std::string_view extendInfo;
    if (!NextElement(lines, element) || !ExtendInfoOf(element, extendInfo)) {
        return Result::OtherForm;
    }
    builder.SetExtendInfo(extendInfo);

    // After the closing book tag the text must end; one trailing newline is accepted, but a blank
    // line after it is not.
    if (!NextElement(lines, element) || !IsEndOf(element, 0, "book") || !lines.AtEnd()) {
        return Result::OtherForm;
    }
    // `book` is replaced only here; every other result leaves the caller's pointer as it was.
    book = builder.Take();
    return Result::Read;
}

} // namespace book
