/*
 * Builds the demo book's two XML texts from one generator and seeds them through BookService as
 * the demo account. Seeding creates the book, saves the published text at version 0, publishes up
 * to chapter 1, then saves the current text with version 1. The meta key "demo_book" is written
 * last and marks the seeding as done.
 */
#include "platform/DemoBook.h"

#include "book/BookContentCodec.h"
#include "platform/ResultCodes.h"
#include "platform/SeedData.h"

namespace platform {

namespace {

// Chapter texts are indented as the editor indents them ("text_indent" is
// on unless the book says otherwise); the branch end keeps the editor's
// fixed "END！\r\n（支线结束）".
std::string BookXml(std::int64_t bookId, bool current) {
    // The flag picks between two wordings of item 9 (chapter index 1) and of item 11 (chapter
    // index 2).
    const std::string line9 = current ? "　　门外站着昨晚的陌生人，手里拿着一把旧伞。"
                                      : "　　门外站着昨晚的陌生人，手里拿着我的伞。";
    const std::string line11 =
        current ? "　　他说，他只是来还伞的，顺便问一句路。" : "　　他说，他是来还伞的。";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    xml += "<book id=\"" + std::to_string(bookId) +
           "\" name=\"雨夜来客\" author=\"演示作者\" first=\"0\" complete=\"false\">\n";
    // Both attributes equal the item count: 14 items (0 to 13) in the current text, 13 items (0 to
    // 12) in the published one.
    xml += std::string("\t<items count=\"") + (current ? "14" : "13") + "\" currentindex=\"" +
           (current ? "14" : "13") + "\">\n";
    // The text goes into the attribute unescaped, so callers pass text that is already escaped. In
    // the text "&#13;&#10;" stands for CR LF inside the attribute.
    auto item = [&xml](int index, int chapter, int type, const std::string& text) {
        xml += "\t\t<item index=\"" + std::to_string(index) + "\" chapter=\"" +
               std::to_string(chapter) + "\" type=\"" + std::to_string(type) + "\" context=\"" +
               text + "\" extend=\"\" />\n";
    };
    item(0, 0, 0, "开启剧情");
    item(1, 0, 0,
         "　　那天夜里，雨下得很大。&#13;&#10;　　我撑着伞站在车站门口，等一个不会来的人。");
    item(2, 0, 0, "　　一个陌生人走了过来，问我要不要一起躲雨。");
    // The type-1 items here are the two options of the branch at item 2 and the chapter-end items
    // 7 and 10.
    item(3, 0, 1, "跟他走");
    item(4, 0, 1, "留在原地");
    item(5, 0, 0, "END！&#13;&#10;（支线结束）");
    item(6, 0, 0, "　　我摇了摇头，继续等待。");
    item(7, 0, 1, "第1章结束！");
    item(8, 1, 0, "　　第二天清晨，门铃响了。");
    item(9, 1, 0, line9);
    item(10, 1, 1, "第2章结束！");
    item(11, 2, 0, line11);
    item(12, 2, 0, "　　我们在屋檐下聊了很久。");
    if (current) {
        item(13, 2, 0, "　　雨停了。");
    }
    xml += "\t</items>\n\t<actions>\n";
    // Actions chain by index: a type 1 action moves to `next`. Action 2 offers item 3 or item 4;
    // item 3 leads to the type 3 action at 5, while item 4 goes on through 6 to 7. The type 5
    // actions at 7 and 10 continue into the next chapter.
    xml += "\t\t<action index=\"0\" type=\"1\" next=\"1\" />\n"
           "\t\t<action index=\"1\" type=\"1\" next=\"2\" />\n"
           "\t\t<action index=\"2\" type=\"2\" select=\"2\" select_0=\"3\" select_1=\"4\" />\n"
           "\t\t<action index=\"3\" type=\"1\" next=\"5\" />\n"
           "\t\t<action index=\"4\" type=\"1\" next=\"6\" />\n"
           "\t\t<action index=\"5\" type=\"3\" />\n"
           "\t\t<action index=\"6\" type=\"1\" next=\"7\" />\n"
           "\t\t<action index=\"7\" type=\"5\" continue=\"8\" />\n"
           "\t\t<action index=\"8\" type=\"1\" next=\"9\" />\n"
           "\t\t<action index=\"9\" type=\"1\" next=\"10\" />\n"
           "\t\t<action index=\"10\" type=\"5\" continue=\"11\" />\n"
           "\t\t<action index=\"11\" type=\"1\" next=\"12\" />\n";
    // The final action is type 0, at item 13 in the current text and at item 12 in the published
    // one. Only the current text links 12 to 13.
    xml += current ? "\t\t<action index=\"12\" type=\"1\" next=\"13\" />\n"
                     "\t\t<action index=\"13\" type=\"0\" />\n"
                   : "\t\t<action index=\"12\" type=\"0\" />\n";
    // Both texts list all three chapters; publication is limited to chapters 0 and 1 by
    // PublishChapters(id, 1).
    xml += "\t</actions>\n\t<chapters>\n"
           "\t\t<chapter index=\"0\" name=\"雨夜\" />\n"
           "\t\t<chapter index=\"1\" name=\"来客\" />\n"
           "\t\t<chapter index=\"2\" name=\"天明\" />\n"
           "\t</chapters>\n";
    // The JSON is attribute-escaped with &quot;. text_indent "1" agrees with the full-width spaces
    // that begin the narrative items.
    xml += "\t<extendinfos extendinfo=\"{&quot;text_indent&quot;:&quot;1&quot;,"
           "&quot;is_remove_prefixandsuffix&quot;:&quot;1&quot;,"
           "&quot;is_format_allitemcontentwait&quot;:&quot;1&quot;}\" />\n";
    xml += "</book>\n";
    return xml;
}

bool SaveText(BookService& books, std::int64_t bookId, std::int32_t version,
              const std::string& xml) {
    // The codec's cryptoId, policy and compression flag are copied into the request, so the stored
    // copy records how its bytes were encoded.
    const book::BookContentCodec::Encoded encoded =
        book::BookContentCodec::Encode(xml, true, std::nullopt);
    BookService::SaveRequest request;
    request.bookId = bookId;
    request.version = version;
    request.cryptoId = encoded.cryptoId;
    request.encryptPolicy = encoded.encryptPolicy;
    request.compressed = encoded.compressed;
    // The view points into encoded.content, which lives until SaveText returns, so it stays valid
    // throughout Save.
    const std::string_view bytes = encoded.content.View();
    request.content = bytes;
    // Only kSaveOk counts as success; any other code becomes false.
    return books.Save(SeedData::kDemoAccount, "seed", request).code == code::kSaveOk;
}

} // namespace

std::string DemoBook::PublishedXml(std::int64_t bookId) {
    return BookXml(bookId, false);
}

std::string DemoBook::CurrentXml(std::int64_t bookId) {
    return BookXml(bookId, true);
}

bool DemoBook::EnsureSeeded(PlatformStorage& storage, BookService& books, std::string& error) {
    // Any non-empty value counts as already seeded, and true is returned without looking at the
    // book.
    if (!storage.GetMeta("demo_book").empty()) {
        return true;
    }
    BookService::NewBookRequest request;
    request.name = kName;
    request.type = 1;
    request.label = "悬疑";
    request.style = "清晨";
    request.description = "一个雨夜，一把伞，一位陌生的来客。";
    const BookService::NewBookReply created = books.NewBook(SeedData::kDemoAccount, request);
    // The id is read even when creation failed. The condition below tests the code first and
    // short-circuits, so such an id is never used.
    const std::int64_t id = created.record.bookId;
    std::string why;
    // The meta key is written only after every step has succeeded. A failure anywhere leaves it
    // unset, so the next call runs all the steps again.
    if (created.code != code::kNewBookOk || !SaveText(books, id, 0, PublishedXml(id)) ||
        !books.PublishChapters(id, 1, why) || !SaveText(books, id, 1, CurrentXml(id)) ||
        !storage.SetMeta("demo_book", std::to_string(id))) {
        // Only PublishChapters fills `why`; other failures give the bare message.
        error = "cannot seed the demo book" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    return true;
}

} // namespace platform
