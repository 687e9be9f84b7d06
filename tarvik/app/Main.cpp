// Entry point of the game process.
#include "tarvik/app/Revision.h"

int main()
{
    return 0;
}
