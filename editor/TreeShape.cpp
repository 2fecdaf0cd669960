#include "editor/TreeShape.h"

namespace editor {

namespace {

int IndexOf(const book::BookItem* item) {
    return item != nullptr ? item->Index() : -1;
}

bool SameItem(const book::BookItem& x, const book::BookItem& y) {
    if (x.Index() != y.Index() || x.Type() != y.Type() || x.Chapter() != y.Chapter() ||
        x.Action() != y.Action() || IndexOf(x.Parent()) != IndexOf(y.Parent())) {
        return false;
    }
    // Links that the action type leaves unused are empty, so all of them
    // can be compared.
    if (IndexOf(x.Next()) != IndexOf(y.Next()) || IndexOf(x.Jump()) != IndexOf(y.Jump()) ||
        IndexOf(x.Continue()) != IndexOf(y.Continue()) || x.SelectCount() != y.SelectCount()) {
        return false;
    }
    for (int i = 0; i < x.SelectCount(); ++i) {
        if (IndexOf(x.Select(i)) != IndexOf(y.Select(i))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool SameTreeShape(const book::CBook& a, const book::CBook& b) {
    const int count = a.GetItemCount();
    if (count != b.GetItemCount() || a.GetFirstIndex() != b.GetFirstIndex()) {
        return false;
    }
    for (int position = 0; position < count; ++position) {
        const book::BookItem* x = a.GetItemAt(position);
        const book::BookItem* y = b.GetItemAt(position);
        // Only an item found by its own index can be told apart from another
        // under the same index by its index alone.
        if (a.FindItem(x->Index()) != x || b.FindItem(y->Index()) != y || !SameItem(*x, *y)) {
            return false;
        }
    }
    return true;
}

} // namespace editor
