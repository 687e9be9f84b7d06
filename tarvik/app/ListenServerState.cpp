#include "tarvik/app/ListenServerState.h"
