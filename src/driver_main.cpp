#include "driver.h"

int main(int argc, char** argv)
{
    return romblk::run(argc, argv);
}
