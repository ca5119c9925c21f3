// Buffered byte-exact file streams over POSIX descriptors.
//
// A reader reports a short read instead of handing back stale bytes and knows
// its position; a writer remembers a failed write so that the close step can
// report it. One large buffer each, so a record copy is a memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace boardkit {

// The size of a stream's buffer. A ByteWriter whose buffer is empty writes
// a block of a whole number of buffers straight from the caller's memory,
// so a writer that gathers its text in a buffer of its own hands it over in
// blocks of this size.
inline constexpr std::size_t kStreamBufferSize = 1 << 16;

// The buffer of a stream: a fixed number of bytes that are not cleared
// first, so that a small board touches only the pages it fills.
class StreamBuffer {
public:
    explicit StreamBuffer(std::size_t size) : bytes_(new std::uint8_t[size]), size_(size) {}
    std::uint8_t* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
};

// An open file of a run. close() answers false when the close, or any earlier
// read or write, failed.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    virtual ~File();
    virtual bool close();
    // Closes a file that the run has finished with successfully: an output
    // takes its place (see ByteWriter::commit).
    virtual bool commit() { return close(); }
    // A read or write failed: not all of the file's contents got through.
    virtual bool lost_data() const { return false; }

protected:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

class ByteReader : public File {
public:
    // nullptr when the path cannot be opened for reading (or is a folder).
    static std::unique_ptr<ByteReader> open(const char* path);
    // Takes over an open descriptor (a temporary file, standard input).
    explicit ByteReader(int fd);

    // Reads exactly n bytes; false on a short read (end of file or error).
    // A record that lies wholly in the buffer is one copy, done here inline.
    bool read(void* to, std::size_t n) {
        if (n <= end_ - next_) {
            if (n != 0) std::memcpy(to, buffer_.data() + next_, n);
            next_ += n;
            return true;
        }
        return read_across(to, n);
    }
    // Next byte, or -1 at end of file or on a read error.
    int get() {
        if (next_ == end_ && !refill()) return -1;
        return buffer_[next_++];
    }
    std::uint32_t position() const { return static_cast<std::uint32_t>(base_ + next_); }
    // Length of the file, or -1 when it cannot be told.
    long long length() const;
    bool seek(std::uint32_t position);
    bool lost_data() const override { return read_error_; }
    bool close() override;

private:
    bool refill();
    bool read_across(void* to, std::size_t n);  // the part of a read beyond the buffer
    StreamBuffer buffer_;
    std::size_t next_ = 0, end_ = 0;
    std::uint64_t base_ = 0;  // file offset of buffer_[0]
    bool failed_ = false;      // nothing more will come
    bool read_error_ = false;  // ... because a read failed, not at the file's end
};

// Where an output is being written. A regular file (or one that does not
// exist yet) is written to a new file in its own folder, which takes its
// place only when the run commits it; so a run that fails, is cancelled or
// is killed leaves the old output, or no file, as it was. A link is
// followed first: the file it names is replaced, the link stays. A file
// that cannot be replaced so (its folder takes no new file, another user's
// file in a sticky folder, a descriptor's file such as /dev/stdout) is
// written in place: the run writes a nameless file beside it where one can
// be made, else in the temporary folder, copied into the output only at the
// commit. Only a device or a FIFO (or a
// file when no temporary file can be made) is written as the run goes.
struct OutputTarget {
    enum class Way { as_it_goes, replace, copy_in };
    Way way = Way::as_it_goes;
    std::string path;       // replace: the file the new one takes the place of
    std::string temp_name;  // replace: the new file's name while it has one
    bool unnamed = false;   // replace: the new file has no name yet (O_TMPFILE)
    bool over_old = false;  // replace: an existing file is replaced, which the file system writes the new one out for
    int output_fd = -1;     // copy_in: the output, open since the start
    bool from_start = true; // copy_in: emptied and written from its start (else from the descriptor's offset)
};

// One read(2) of at most n bytes, tried again when a signal cuts it short:
// the bytes read, 0 at the end of the file, -1 on an error.
long read_some(int fd, void* to, std::size_t n);

// Opens the file that an output is written to: answers its descriptor, or
// -1 (errno set) when the output cannot be opened.
int open_output(const char* path, OutputTarget& target);
// The same for an output that is an open descriptor (standard output).
int open_output_descriptor(int fd, OutputTarget& target);

// Opens an input for reading: its descriptor, or -1 when it cannot be
// opened or is a folder. "-" is standard input where the command takes it
// so (see take_dash_as_standard_input).
int open_input(const char* path);
// From now on an input named "-" is standard input.
void take_dash_as_standard_input();
bool is_standard_input(const char* path);

class ByteWriter : public File {
public:
    // Starts a replacement of the file (or the file itself, when it cannot
    // be replaced); nullptr when it cannot be opened.
    static std::unique_ptr<ByteWriter> create(const char* path);
    // Takes over an open descriptor; -1 makes a sink that keeps nothing.
    explicit ByteWriter(int fd);
    ByteWriter(int fd, OutputTarget target);
    // An output that is an open descriptor of the process, written as the
    // rule for descriptors says (a regular file in place, at the commit).
    static std::unique_ptr<ByteWriter> on_descriptor(int fd);
    // Not committed: a replacement is thrown away, the old file stays.
    ~ByteWriter() override;

    // A record that fits the buffer is one copy, done here inline.
    void write(const void* from, std::size_t n) {
        if (n < buffer_.size() - used_) {
            if (n != 0) std::memcpy(buffer_.data() + used_, from, n);
            used_ += n;
            return;
        }
        write_beyond(from, n);
    }
    void put(std::uint8_t c) {
        if (used_ == buffer_.size()) flush();
        buffer_[used_++] = c;
    }
    // Writes a 16-bit word at an earlier offset of the file (the header patch).
    void patch_word(std::uint32_t offset, std::uint16_t value);
    void flush();
    // Writes out what is buffered and has the system start writing the
    // new file's pages to disk, for a writer with time to spare before its
    // commit: the rename that puts a replacement in place waits for them
    // (the file system writes a file's blocks out when it replaces another).
    void start_writeback();
    bool lost_data() const override { return failed_; }
    // Why the first failed write failed (an errno value; 0: not known).
    int write_error() const { return error_; }
    // Writes out the rest and closes; a replacement is thrown away. False
    // when a write or the close failed.
    bool close() override;
    // Writes out the rest, closes, and puts the new file in place of the
    // output. False (and the old output stays) when anything failed.
    bool commit() override;

private:
    void discard();
    bool copy_into_output();
    void write_failed();
    void write_beyond(const void* from, std::size_t n);  // fills the buffer, writes it, goes on
    void write_out(const std::uint8_t* from, std::size_t n);  // to the file
    void stop_writing_behind();
    StreamBuffer buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
    OutputTarget target_;
    std::uint64_t written_ = 0;                // bytes written to the file so far
    bool behind_ = false;                      // the second thread writes the file out behind
};

// From now on a new output that replaces an existing file
// (ByteWriter::create) and grows large has its written part handed to the
// disk by a second thread as the run goes on writing, so that the writing
// out the file system does when the new file takes the old one's place is
// mostly done by then. The boardkit command turns it on; the programs stay
// on one thread.
void write_out_behind();

// Same existing file (device and inode) under two paths ("-" is standard
// input where it is taken so).
bool same_file(const char* a, const char* b);
// The status of an input as same_file() takes it; false when it has none.
bool input_status(const char* path, struct stat& st);
bool file_exists(const char* path);
// An existing regular file (its links followed) that the user may not
// write: its mode gives nobody the right, or the system refuses it to them.
bool write_protected(const char* path);
// The same for `path`, a regular file (no link) of status `file`.
bool write_protected(const char* path, const struct stat& file);

}  // namespace boardkit
