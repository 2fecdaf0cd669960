#include "book/BookXml.h"

#include "support/core/PugiMemoryPool.h"

#include <algorithm>
#include <pugixml.hpp>
#include <string>

namespace book {

namespace {

const bool kPoolInstalled = core::InstallPugiMemoryPool();

class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override {
        m_out.append(static_cast<const char*>(data), size);
    }

private:
    std::string& m_out;
};

constexpr const char* kSelectNames[kMaxSelects] = {"select_0", "select_1", "select_2", "select_3"};

int IndexOf(const BookItem* item) {
    return item != nullptr ? item->Index() : -1;
}

void AppendAttribute(pugi::xml_node node, const char* name, const std::string& value) {
    node.append_attribute(name).set_value(value.c_str());
}

void AppendAttribute(pugi::xml_node node, const char* name, long long value) {
    node.append_attribute(name).set_value(value);
}

void AppendAttribute(pugi::xml_node node, const char* name, int value) {
    node.append_attribute(name).set_value(value);
}

} // namespace

std::string BookToXml(const CBook* book) {
    if (book == nullptr) {
        return {};
    }
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    declaration.append_attribute("standalone").set_value("no");

    pugi::xml_node root = document.append_child("book");
    AppendAttribute(root, "id", static_cast<long long>(book->GetId()));
    AppendAttribute(root, "name", book->GetName());
    AppendAttribute(root, "author", book->GetAuthor());
    AppendAttribute(root, "first", book->GetFirstIndex());
    root.append_attribute("complete").set_value(book->GetComplete() ? "true" : "false");

    const int count = book->GetItemCount();
    pugi::xml_node items = root.append_child("items");
    AppendAttribute(items, "count", count);
    AppendAttribute(items, "currentindex", book->GetNextId());
    for (int i = 0; i < count; ++i) {
        const BookItem* item = book->GetItemAt(i);
        pugi::xml_node node = items.append_child("item");
        AppendAttribute(node, "index", item->Index());
        AppendAttribute(node, "chapter", item->Chapter());
        AppendAttribute(node, "type", item->Type());
        AppendAttribute(node, "context", item->Context());
        AppendAttribute(node, "extend", item->Extend());
    }

    pugi::xml_node actions = root.append_child("actions");
    for (int i = 0; i < count; ++i) {
        const BookItem* item = book->GetItemAt(i);
        const int type = item->Action();
        if (type == kActionNone) {
            continue;
        }
        pugi::xml_node node = actions.append_child("action");
        AppendAttribute(node, "index", item->Index());
        AppendAttribute(node, "type", type);
        switch (type) {
        case kActionNext:
            AppendAttribute(node, "next", IndexOf(item->Next()));
            break;
        case kActionSelect:
            AppendAttribute(node, "select", item->SelectCount());
            for (int s = 0; s < item->SelectCount(); ++s) {
                AppendAttribute(node, kSelectNames[s], IndexOf(item->Select(s)));
            }
            break;
        case kActionJump:
            AppendAttribute(node, "jump", IndexOf(item->Jump()));
            break;
        case kActionContinue:
            AppendAttribute(node, "continue", IndexOf(item->Continue()));
            break;
        default:
            break;
        }
    }

    pugi::xml_node chapters = root.append_child("chapters");
    for (const auto& [number, name] : book->GetChapterNames()) {
        pugi::xml_node node = chapters.append_child("chapter");
        AppendAttribute(node, "index", number);
        AppendAttribute(node, "name", name);
    }

    pugi::xml_node extendInfos = root.append_child("extendinfos");
    AppendAttribute(extendInfos, "extendinfo", book->GetExtendInfo());

    // One allocation for the whole text instead of a dozen doublings, each a
    // copy into freshly mapped memory for a large book.
    std::size_t estimate = 512 + book->GetExtendInfo().size() * 2;
    for (int i = 0; i < count; ++i) {
        const BookItem* item = book->GetItemAt(i);
        estimate += 160 + (item->Context().size() + item->Extend().size()) * 5 / 4;
    }
    std::string text;
    text.reserve(estimate);
    StringWriter writer(text);
    document.save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
    return text;
}

std::unique_ptr<CBook> BookFromXml(std::string_view text, std::string* reason) {
    auto fail = [reason](std::string why) -> std::unique_ptr<CBook> {
        if (reason != nullptr) {
            *reason = std::move(why);
        }
        return nullptr;
    };
    const auto terminator = text.find('\0');
    if (terminator != std::string_view::npos) {
        text = text.substr(0, terminator);
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        return fail(std::string("not well-formed XML: ") + parsed.description() + " at offset " +
                    std::to_string(parsed.offset));
    }
    const pugi::xml_node root = document.child("book");
    if (!root) {
        return fail("no \"book\" element");
    }
    auto book =
        std::make_unique<CBook>(root.attribute("id").as_int(0), root.attribute("name").as_string(),
                                root.attribute("author").as_string());
    book->SetComplete(root.attribute("complete").as_bool(false));
    book->SetFirstIndexUnchecked(root.attribute("first").as_int(-1));
    book->SetChapterCount(0);

    const pugi::xml_node items = root.child("items");
    if (!items) {
        return fail("no \"items\" element");
    }
    const int nextId = items.attribute("currentindex").as_int(0);
    book->SetNextId(nextId);
    int chapterCount = 0;
    for (const pugi::xml_node node : items.children()) {
        const int index = node.attribute("index").as_int(0);
        const int chapter = node.attribute("chapter").as_int(0);
        if (index < 0 || index >= nextId) {
            return fail("item index " + std::to_string(index) + " outside [0, currentindex " +
                        std::to_string(nextId) + ")");
        }
        BookItem* item = book->CreateItem(node.attribute("context").as_string(),
                                          node.attribute("type").as_int(0), index, chapter);
        book->SetExtend(item, node.attribute("extend").as_string());
        chapterCount = std::max(chapterCount, chapter);
    }
    book->SetChapterCount(chapterCount + 1);

    for (const pugi::xml_node node : root.child("actions").children()) {
        const pugi::xml_attribute typeAttribute = node.attribute("type");
        if (!typeAttribute || *typeAttribute.value() == '\0') {
            continue;
        }
        const int type = typeAttribute.as_int();
        if (type < kActionNext || type > kActionContinue) {
            continue;
        }
        const int index = node.attribute("index").as_int(0);
        BookItem* item = book->FindItem(index);
        if (item == nullptr) {
            return fail("action for missing item " + std::to_string(index));
        }
        switch (type) {
        case kActionNext:
            book->SetNext(item, book->FindItem(node.attribute("next").as_int(0)));
            break;
        case kActionSelect: {
            const int count = node.attribute("select").as_int(0);
            for (int s = 0; s < count; ++s) {
                if (s >= kMaxSelects) {
                    return fail("item " + std::to_string(index) + " has more than " +
                                std::to_string(kMaxSelects) + " options");
                }
                const int optionIndex = node.attribute(kSelectNames[s]).as_int(0);
                BookItem* option = book->FindItem(optionIndex);
                if (option == nullptr) {
                    return fail("option " + std::to_string(optionIndex) + " of item " +
                                std::to_string(index) + " is missing");
                }
                if (!book->AddSelect(item, option)) {
                    return fail("option " + std::to_string(optionIndex) +
                                " cannot be added to item " + std::to_string(index));
                }
                // "button_<i>" attributes of older writers carry nothing we use.
            }
            break;
        }
        case kActionBranchEnd:
            book->SetActionType(item, kActionBranchEnd);
            break;
        case kActionJump:
            book->SetJump(item, book->FindItem(node.attribute("jump").as_int(0)));
            break;
        case kActionContinue: {
            BookItem* target = book->FindItem(node.attribute("continue").as_int(0));
            book->SetActionType(item, kActionContinue);
            book->SetContinue(item, target);
            break;
        }
        default:
            break;
        }
    }

    for (const pugi::xml_node node : root.child("chapters").children()) {
        const int index = node.attribute("index").as_int(0);
        if (index >= 0 && index < book->GetChapterCount()) {
            book->SetChapterName(index, node.attribute("name").as_string());
        }
    }

    if (const pugi::xml_node extendInfos = root.child("extendinfos")) {
        book->SetExtendInfo(extendInfos.attribute("extendinfo").as_string());
    }
    return book;
}

} // namespace book
