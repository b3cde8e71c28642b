// Stand-in: replaced by the DOS date proper.
#include "clock/dos_date.h"

#include "platform/system_date.h"

DosDateText readDosDate() {
    const SystemDate date = getSystemDate();
    DosDateText text{};
    const int values[3] = {date.month, date.day, date.year};
    int position = 0;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            text.data[position++] = static_cast<char>('0' + values[i] / 1000);
            text.data[position++] = static_cast<char>('0' + values[i] / 100 % 10);
        }
        text.data[position++] = static_cast<char>('0' + values[i] / 10 % 10);
        text.data[position++] = static_cast<char>('0' + values[i] % 10);
        if (i < 2) {
            text.data[position++] = '-';
        }
    }
    return text;
}
void setDosDate(TextView) {}
bool adjustDosDate(const DosDateText&, int16_t) { return false; }
int32_t textToNumber(TextView) { return 0; }
