// oracle-hello: a console program whose output comes from its read-only data, its own
// resources and its code, so that a copy whose file layout was damaged prints something
// else or nothing. The oracle test moves its .rdata behind its resources in the file,
// changes its icon and compares the output before and after.
#include <windows.h>

#include <cstdio>
#include <iterator>

namespace {

const unsigned kTable[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9};
const char kGreeting[] = "read-only data intact";

}  // namespace

int main() {
    // Read through a volatile pointer: the compiler must not fold the sum into the code.
    const unsigned* volatile table = kTable;
    unsigned sum = 0;
    for (size_t i = 0; i < std::size(kTable); ++i) sum = sum * 31 + table[i];
    char text[128] = "";
    LoadStringA(GetModuleHandleA(nullptr), 1, text, sizeof text);
    std::printf("%s\n%u\n%s\n", kGreeting, sum, text);
}
