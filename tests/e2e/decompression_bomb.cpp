/*
 * Has a Python child build the image, whose zero-filled rows compress to very little. The path and
 * side travel as arguments, not as script text.
 */
#include "decompression_bomb.hpp"

#include <chrono>
#include <string>

#include "child_process.hpp"

namespace kelvo::e2e {

bool write_decompression_bomb(const std::filesystem::path& file, int side) {
  // For side 16384 each row is one filter byte plus 2048 bytes, at one bit per pixel.
  ChildProcess python("/usr/bin/python3",
                      {"-c",
                       "import struct, sys, zlib\n"
                       "side = int(sys.argv[2])\n"
                       "def chunk(kind, data):\n"
                       "    body = kind + data\n"
                       "    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))\n"
                       "rows = zlib.compress((b'\\0' * (1 + side // 8)) * side, 9)\n"
                       "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 1, 0, 0, 0, 0))\n"
                       "png += chunk(b'IDAT', rows) + chunk(b'IEND', b'')\n"
                       "open(sys.argv[1], 'wb').write(png)\n",
                       file.string(), std::to_string(side)});
  // A timeout gives nullopt, which is not equal to 0, so it counts as failure.
  return python.wait_for_exit(std::chrono::seconds(60)) == 0;
}

}  // namespace kelvo::e2e
