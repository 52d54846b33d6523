// talvex-reader: reads one file that came from outside (an answers file or
// a workbook) on the program's behalf, in a process of its own with limits,
// and tells what it read on standard output.
#include "capture/ReaderProtocol.h"

int main(int argc, char** argv)
{
    return talvex::reader::readerMain(argc, argv);
}
