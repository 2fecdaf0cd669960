/*
 * Reads and fills the four catalogue tables (labels, styles, music, images) through the storage's
 * shared database connection. Each method takes that connection's lock for its whole call,
 * prepares one statement, and either collects the rows in id order into the caller's structs or
 * runs a single insert or delete. No call depends on another having run first. Clear maps a
 * catalogue name onto a table only through a fixed list.
 */
#include "platform/CatalogueStore.h"

namespace platform {

namespace {
using Step = SqliteStatement::Step;
}

std::vector<CatalogueStore::Label> CatalogueStore::Labels() {
    std::vector<Label> out;
    auto& db = m_storage.Db();
    // The lock is declared before the statement, so the statement is destroyed first and every
    // prepare and step happens while the lock is held.
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id, label FROM labels ORDER BY id");
    while (select.Next() == Step::Row) {
        // The columns are read in the same order as Label's fields (id, label), and the id is
        // narrowed to 32 bits.
        out.push_back({static_cast<std::int32_t>(select.Int(0)), select.Text(1)});
    }
    return out;
}

std::vector<CatalogueStore::Style> CatalogueStore::Styles() {
    std::vector<Style> out;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id, name, fid, descr FROM styles ORDER BY id");
    while (select.Next() == Step::Row) {
        // The column order id, name, fid, descr matches the order of the Style fields id, name,
        // fid, desc.
        out.push_back({static_cast<std::int32_t>(select.Int(0)), select.Text(1), select.Text(2),
                       select.Text(3)});
    }
    return out;
}

std::vector<CatalogueStore::Music> CatalogueStore::MusicList() {
    std::vector<Music> out;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id, name, fid, grp, version FROM music ORDER BY id");
    while (select.Next() == Step::Row) {
        // The grp column fills `group`, and version is kept at its full 64-bit width.
        out.push_back({static_cast<std::int32_t>(select.Int(0)), select.Text(1), select.Text(2),
                       select.Text(3), select.Int(4)});
    }
    return out;
}

std::vector<CatalogueStore::Image> CatalogueStore::Images(int type) {
    std::vector<Image> out;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // ?1 is bound once and used twice. For type -1, "?1 < 0" is true for every row, so all
    // pictures come back. For type 1, only rows with type 1 match. Rows are ordered by id,
    // although the id is not returned.
    auto select = db.Prepare("SELECT type, fid FROM images WHERE ?1 < 0 OR type = ?1 ORDER BY id");
    select.Bind(1, type);
    while (select.Next() == Step::Row) {
        out.push_back({static_cast<std::int32_t>(select.Int(0)), select.Text(1)});
    }
    return out;
}

bool CatalogueStore::AddLabel(const Label& label) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert = db.Prepare("INSERT INTO labels(id, label) VALUES(?1, ?2)");
    // False when the insert fails. The id is the caller's choice and is not assigned here.
    return insert.Bind(1, label.id).Bind(2, label.label).Run();
}

bool CatalogueStore::AddStyle(const Style& style) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert = db.Prepare("INSERT INTO styles(id, name, fid, descr) VALUES(?1, ?2, ?3, ?4)");
    return insert.Bind(1, style.id)
        .Bind(2, style.name)
        .Bind(3, style.fid)
        .Bind(4, style.desc)
        .Run();
}

bool CatalogueStore::AddMusic(const Music& music) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert =
        db.Prepare("INSERT INTO music(id, name, fid, grp, version) VALUES(?1, ?2, ?3, ?4, ?5)");
    return insert.Bind(1, music.id)
        .Bind(2, music.name)
        .Bind(3, music.fid)
        .Bind(4, music.group)
        .Bind(5, music.version)
        .Run();
}

bool CatalogueStore::AddImage(const Image& image) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // The id column is not given, so the caller cannot choose a picture's position in the id order
    // that Images returns.
    auto insert = db.Prepare("INSERT INTO images(type, fid) VALUES(?1, ?2)");
    return insert.Bind(1, image.type).Bind(2, image.fid).Run();
}

bool CatalogueStore::Clear(const std::string& catalogue) {
    // The table name comes from this fixed list, never from the request.
    static const char* const kTables[] = {"labels", "styles", "music", "images"};
    // The comparison is exact and case-sensitive: "Labels" matches nothing and returns false
    // without touching the database. The lock is taken only once a table has matched.
    for (const char* table : kTables) {
        if (catalogue == table) {
            auto& db = m_storage.Db();
            auto lock = db.Lock();
            return db.Prepare(std::string("DELETE FROM ") + table).Run();
        }
    }
    return false;
}

} // namespace platform
