// taleloom-tool: command-line access to books and save files, for authors and
// support. Every command only reads its inputs, apart from the OUT of encrypt
// (edit works on a copy of the book in memory and a temporary local store).
// The store commands read the local book store and never create or change a
// file in it.

#include "tools/taleloom-tool/BookCommands.h"
#include "tools/taleloom-tool/CrashCommands.h"
#include "tools/taleloom-tool/EditorCommands.h"
#include "tools/taleloom-tool/PublishingCommands.h"
#include "tools/taleloom-tool/SearchCommands.h"
#include "tools/taleloom-tool/StoreCommands.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One entry of the command table: the word typed after the program name, the usage text PrintUsage
// prints for it, and the function that takes the remaining words and returns the exit status.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>&);
};

// The usage listing follows this order, and a lookup takes the first entry whose name matches
// exactly, so names must stay distinct. Usage texts that run over several lines carry their own
// indentation after each "\n" so that they line up under the two-space prefix PrintUsage adds.
constexpr Command kCommands[] = {
    {"normalize", "normalize FILE        print a book's XML text in its normal form",
     tool::Normalize},
    {"decrypt", "decrypt FILE          print the XML text inside a local save file", tool::Decrypt},
    {"encrypt", "encrypt FILE -o OUT   encipher FILE with the local cipher into OUT",
     tool::Encrypt},
    {"layout",
     "layout FILE --client W,H --wide L,T,R,B --narrow L,T,R,B [--long]\n"
     "                        print the boxes, chapter bands and open ends of the tree",
     tool::Layout},
    {"edit",
     "edit FILE SCRIPT [--long]\n"
     "                        run the editor on a book with a script of commands and\n"
     "                        answers; print what the author sees, \"---\" and the XML",
     tool::Edit},
    {"find",
     "find FILE TERM        print every item holding TERM: \"INDEX CHAPTER KIND LABEL|- CONTENT\"",
     tool::Find},
    {"replace",
     "replace FILE FIND REPLACE -o OUT [--published-through L]\n"
     "                        replace FIND in every item holding it, print \"INDEX STATUS\" per\n"
     "                        item and write the changed book to OUT (exit 3: some failed)",
     tool::Replace},
    {"store",
     "store list ACCOUNT BOOK [--data-folder DIR]\n"
     "                        list a book's local save files, newest first, with state and time\n"
     "  store pending ACCOUNT BOOK [--data-folder DIR]\n"
     "                        print the XML text of the book's newest pending save",
     tool::Store},
    {"stats", "stats FILE            print the counts of each chapter record and the book's totals",
     tool::Stats},
    {"modified",
     "modified FILE ONLINE_FILE --last-published L [--indent]\n"
     "                        list the changed nodes of published chapters (ITEM CHAPTER)",
     tool::Modified},
    {"crash-report",
     "crash-report DUMP [--symbols BINARY]\n"
     "                        print a crash dump readably; name the frames of BINARY\n"
     "                        (the crashed program) with addr2line",
     tool::CrashReport},
    {"check",
     "check FILE --first A --last B --purpose review|sign [--long] [--review-xml F]\n"
     "                        [--words F]   run the self-review checker on a book XML or\n"
     "                        local save file; print ITEM CHAPTER REASON per row (status 3\n"
     "                        with rows, 0 without)",
     tool::Check},
};

// Writes the usage text to the given stream and returns 2, the status for a bad command line, so
// that callers can return its result directly.
int PrintUsage(std::ostream& out) {
    out << "usage: taleloom-tool COMMAND ARGS...\n\ncommands:\n";
    for (const Command& command : kCommands) {
        out << "  " << command.usage << '\n';
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Giving no command word at all is a usage error, so the listing goes to standard error with
    // status 2.
    if (argc < 2) {
        return PrintUsage(std::cerr);
    }
    // Help that was asked for goes to standard output and succeeds with status 0, unlike the error
    // cases.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(std::cout);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            // The command sees only the words after its own name. For "taleloom-tool find book.xml
            // foo" it receives {"book.xml", "foo"}.
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    // An unknown word is reported and then handled like a missing one: the listing goes to
    // standard error with status 2.
    std::cerr << "taleloom-tool: unknown command \"" << argv[1] << "\"\n";
    return PrintUsage(std::cerr);
}
