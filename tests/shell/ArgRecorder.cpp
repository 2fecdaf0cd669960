// Stand-in for the editor in launcher tests: writes its argument list, one
// per line, into the file named by TALELOOM_ARGS_FILE.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* target = std::getenv("TALELOOM_ARGS_FILE");
    if (target == nullptr) {
        return 2;
    }
    const std::string temp = std::string(target) + ".part";
    std::FILE* file = std::fopen(temp.c_str(), "w");
    if (file == nullptr) {
        return 1;
    }
    for (int i = 0; i < argc; ++i) {
        std::fprintf(file, "%s\n", argv[i]);
    }
    std::fclose(file);
    return std::rename(temp.c_str(), target) == 0 ? 0 : 1;
}
