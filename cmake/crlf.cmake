# Copies the text file INPUT to OUTPUT with CR LF line ends, the form that
# DOS and Windows editors show:
#   cmake -DINPUT=README.md -DOUTPUT=README.TXT -P cmake/crlf.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
