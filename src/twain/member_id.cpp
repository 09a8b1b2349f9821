#include "twain/member_id.h"

const char* MemberName(MemberId id) {
    switch (id) {
#define X(number, name)  \
    case MemberId::name: \
        return #name;
#include "twain/member_list.inc"
#undef X
    }
    return "";
}
