#pragma once

#include <cstdint>

namespace ui {

// The synchronisation dialog `CSaveBookTipDlg`, shown while too many local
// saves wait for the server. It ends with 1142 when the operation may go
// ahead (the queue drained, or "下次提醒我" / "直接关闭"), anything else when
// the author abandoned it.
class SyncDialog {
public:
    static constexpr int kGoAhead = 1142;

    virtual ~SyncDialog() = default;
    // `mode`: 0 editing, 1 waiting without a skip button, 2 closing.
    virtual int Run(int mode, std::int64_t bookId) = 0;
};

} // namespace ui
