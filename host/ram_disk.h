// The RAM disk behind dazevud: files kept in memory for the life of the
// process, by name, and the streams open on them. Streams follow the rules of
// the default file functions: the access and sharing of an open's mode and of
// a create are checked against the streams already open as Windows checks
// them; an open that asks for write access holds reading only until its first
// write, which then takes write access as the file functions' reopen does (or,
// refused, answers -4505 and leaves the stream reading only); a create
// replaces a file (empties it for every stream on it) only where their sharing
// allows; a file created read-only refuses write access, replacement and
// removal through the stream functions; a file that a stream has open cannot
// be removed. Positions are 32-bit and files end below 2 GiB. Failures answer
// the host's codes, mostly those that the default functions give for the same
// fault, and leave a Windows error number as the last error.
//
// The hosts' calls are the disk's owner's: a put never replaces a file that a
// stream has open (whatever its sharing: the stream's writer would go on over
// the new contents), and the host's removal takes out a read-only file too.
//
// One lock guards it all, so streams of several threads and the hosts' calls
// may meet.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ram_disk {

class RamDisk {
 public:
  static RamDisk& Get();

  // The stream functions' work: a handle > 0 or a negative code.
  int32_t Create(const char* name, int32_t flags);
  int32_t Open(const char* name, int32_t mode);
  int32_t Close(int32_t handle);
  int32_t Write(int32_t handle, const void* bytes, int32_t count);
  int32_t Read(int32_t handle, void* buffer, int32_t count);
  int32_t Seek(int32_t handle, int32_t offset, int32_t origin);
  int32_t Remove(const char* name);

  // The hosts' calls. Put creates or replaces a file under the rules of a
  // create, and never while a stream has it open; Copy answers the file's
  // size and copies as much of it as size bytes hold, whatever streams have
  // it open; Take removes a file that no stream has open, read-only or not.
  int32_t Put(const char* name, const void* bytes, uint32_t size);
  int32_t Copy(const char* name, void* buffer, uint32_t size);
  int32_t Take(const char* name);

 private:
  struct File {
    std::vector<uint8_t> bytes;
    bool readOnly = false;
    // Counts of the open streams that hold and deny each access.
    int32_t opens = 0, reading = 0, writing = 0, denyingRead = 0, denyingWrite = 0;

    bool SharingAllows(uint32_t access, uint32_t share) const;
    // Counts a stream in (+1) or out (-1).
    void Track(uint32_t access, uint32_t share, int32_t change);
  };
  struct Stream {
    File* file;
    uint32_t access, share;  // held: what the sharing of other streams is checked against
    uint32_t wanted;         // asked for; beyond access until the first write takes it
    uint32_t position = 0;
  };

  File* Find(const char* name);
  // The file of name emptied for new contents, or made; null with the
  // failure code in *failure.
  File* Renew(const char* name, bool newOnly, int32_t* failure);
  // A handle of a new stream on file, or refusal when there is no memory.
  int32_t OpenStream(File* file, uint32_t access, uint32_t share, uint32_t wanted, int32_t refusal);
  // A stream that asked for write access takes it, as the file functions
  // reopen a file at its first write: 0, or -4505 when the file's other
  // streams or its read-only attribute refuse it.
  int32_t TakeWriteAccess(Stream* stream);
  int32_t RemoveFile(const char* name, bool evenReadOnly);
  Stream* StreamOf(int32_t handle);

  std::mutex lock_;
  std::map<std::string, File> files_;  // nodes stay where they are while streams point at them
  std::map<int32_t, Stream> streams_;
  int32_t next_ = 1;
};

}  // namespace ram_disk
