// The board's page: one self-contained HTML file that draws the board on a
// canvas from compact arrays of its pads, runs, texts and outline, with the
// page's own script (boardkit/export/page/). The wheel zooms about the
// pointer, a drag pans, a click on a pad or a track lights its net, a click
// on a module selects its part; beside the board a panel holds the layers,
// a search of nets, references and values, the check's findings when the
// page is given them, the parts list with placed marks kept in the browser,
// the nets and a legend; below it a status line shows the pointer's place on
// the board in mils and mm, a measured distance and what is under the
// pointer. The address's fragment keeps the view. Keys: F fit, R reset,
// M measure, X placed, N next part, T theme, P panel, ? the keys.
#pragma once

#include <pthread.h>

#include <exception>
#include <optional>
#include <vector>

#include "boardkit/model/board_check.h"
#include "boardkit/model/board_model.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

// Writes the page; `check`, when given, puts its findings on the page: a
// list and a marker at each, choosing one zooms to it and lights its copper.
void write_board_page(const BoardModel& board, const BoardCheck* check, ByteWriter& out);

// A board's check for its page, begun as it is made: on a board large
// enough to gain from it the check runs on a second thread while the page
// writes the board, its pads, runs and nets, and the page waits for it only
// where its findings go; a small board is checked at once, on this thread.
// The page's bytes are the same either way.
class PageCheck {
public:
    // `board` and `vias` (as for check_board) are held by reference until
    // the findings have been asked for.
    PageCheck(const BoardModel& board, const std::vector<Via>& vias);
    PageCheck(const PageCheck&) = delete;
    PageCheck& operator=(const PageCheck&) = delete;
    // Waits for a check still running.
    ~PageCheck();
    // The findings, once the check is done; throws what check_board threw
    // (TooDenseBoard).
    const BoardCheck& findings();
    // The check runs on a thread of its own (not yet waited for).
    bool running_beside() const { return thread_.has_value(); }

private:
    bool start_thread();
    void run();
    static void* run_thread(void* check);

    const BoardModel& board_;
    const std::vector<Via>& vias_;
    std::optional<pthread_t> thread_;  // the check running on a thread of its own
    std::optional<BoardCheck> done_;
    std::exception_ptr failed_;
};

// The page with the findings of `check`, waited for where they go.
void write_board_page(const BoardModel& board, PageCheck& check, ByteWriter& out);

}  // namespace boardkit
