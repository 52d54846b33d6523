// Talvex: the desktop program of a psychological testing office.
#include "app/gui/Main.h"

int main(int argc, char** argv)
{
    return talvex::Main(argc, argv);
}
