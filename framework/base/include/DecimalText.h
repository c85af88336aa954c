// Numbers written as decimal text by hand, where a formatted print would cost
// more than the rest of the work (log lines, version texts).
#ifndef VQ_FRAMEWORK_DECIMAL_TEXT_H
#define VQ_FRAMEWORK_DECIMAL_TEXT_H

// Writes a number in decimal, at least aDigits digits and a '-' first when
// aNegative, so that it ends just before apEnd; returns where its first
// character is. Up to 21 characters go before apEnd.
inline char* DecimalTextBefore(char* apEnd, unsigned long long aMagnitude, bool aNegative = false, int aDigits = 1) {
  char* lpDigit = apEnd;
  do {
    *--lpDigit = static_cast<char>('0' + aMagnitude % 10);
    aMagnitude /= 10;
  } while (aMagnitude != 0 || apEnd - lpDigit < aDigits);
  if (aNegative) *--lpDigit = '-';
  return lpDigit;
}

#endif
