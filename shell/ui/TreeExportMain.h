#pragma once

namespace shell {

// Whether the command line asks for tree pictures instead of the editor:
// taleloom --export-tree BOOK_FILE PREFIX [--long] [--width W]
bool IsTreeExportCommand(int argc, char** argv);

// Draws the book's tree as the editor view does, on Qt's offscreen platform
// (no window, no display needed), and writes its pictures as PREFIX + "_" +
// n + ".png". BOOK_FILE holds a book's XML text or a local save file. The
// view is W pixels wide (default 1008, the editor's view in the program's
// first window); --long lays the book out as a long-form one. Prints one
// line per file written and returns 0, or prints one line to stderr and
// returns 1.
int RunTreeExport(int argc, char** argv);

} // namespace shell
