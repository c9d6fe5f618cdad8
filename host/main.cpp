#include "startup/tarn_main.h"

int main(int argc, char **argv)
{
    return tarnMain(argc, argv);
}
