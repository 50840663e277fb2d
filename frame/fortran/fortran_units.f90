! The library's units as the Fortran runtime sees them. A user routine written in Fortran
! reads and writes its units through its own runtime, so for the time such a routine runs
! the library connects the SI/SO files, the window input file and the scratch units there
! too, reads the scratch lines back from there and flushes unit 6 (buffered when standard
! output is not a terminal). Called from frame/fortran/fortran_bridge.cpp; built only into
! libraries that hold Fortran user routines.

! What the helpers call back in the library (frame/fortran/fortran_bridge.cpp).
module zeluser_fortran_callbacks
  use iso_c_binding, only: c_int, c_char
  implicit none
  interface
    ! Ends the process through the library's I/O layer, naming the unit.
    subroutine zeluser_fortran_failed(unit, message, length) bind(C, name='zeluser_fortran_failed')
      import :: c_int, c_char
      integer(c_int), intent(in) :: unit, length
      character(kind=c_char), intent(in) :: message(*)
    end subroutine zeluser_fortran_failed
    ! Writes one record to the library's unit of that number.
    subroutine zeluser_fortran_scratch_record(unit, line, length) bind(C, name='zeluser_fortran_scratch_record')
      import :: c_int, c_char
      integer(c_int), intent(in) :: unit, length
      character(kind=c_char), intent(in) :: line(*)
    end subroutine zeluser_fortran_scratch_record
  end interface
end module zeluser_fortran_callbacks

! Connects a unit to a named file: for reading only (the file must exist) or for reading
! and writing at its start, without emptying it (the first record written cuts the rest).
subroutine zeluser_fortran_connect(unit, name, length, writable) bind(C, name='zeluser_fortran_connect')
  use iso_c_binding, only: c_int, c_char
  use zeluser_fortran_callbacks
  implicit none
  integer(c_int), intent(in) :: unit, length, writable
  character(kind=c_char), intent(in) :: name(length)
  character(len=length) :: path
  character(len=300) :: message
  integer :: k, status
  do k = 1, length
    path(k:k) = name(k)
  end do
  if (writable /= 0) then
    open(unit=unit, file=path, status='UNKNOWN', action='READWRITE', form='FORMATTED', &
         access='SEQUENTIAL', position='REWIND', iostat=status, iomsg=message)
  else
    open(unit=unit, file=path, status='OLD', action='READ', form='FORMATTED', &
         access='SEQUENTIAL', position='REWIND', iostat=status, iomsg=message)
  end if
  if (status /= 0) call zeluser_fortran_failed(unit, message, int(len_trim(message), c_int))
end subroutine zeluser_fortran_connect

! Connects a unit to a scratch file; a unit still connected to one (an engine thread's
! unit, kept from its last call) is only positioned at its start.
subroutine zeluser_fortran_connect_scratch(unit) bind(C, name='zeluser_fortran_connect_scratch')
  use iso_c_binding, only: c_int
  use zeluser_fortran_callbacks
  implicit none
  integer(c_int), intent(in) :: unit
  character(len=300) :: message
  logical :: opened, named
  integer :: status
  inquire(unit=unit, opened=opened, named=named)
  if (opened .and. .not. named) then
    rewind(unit)
    return
  end if
  if (opened) close(unit, status='KEEP')
  open(unit=unit, status='SCRATCH', action='READWRITE', form='FORMATTED', access='SEQUENTIAL', &
       iostat=status, iomsg=message)
  if (status /= 0) call zeluser_fortran_failed(unit, message, int(len_trim(message), c_int))
end subroutine zeluser_fortran_connect_scratch

! What a unit is connected to: 0 nothing, 1 a scratch file, 2 a named file, whose name
! goes into NAME (LENGTH its significant characters).
subroutine zeluser_fortran_unit_state(unit, state, name, capacity, length) &
    bind(C, name='zeluser_fortran_unit_state')
  use iso_c_binding, only: c_int, c_char
  implicit none
  integer(c_int), intent(in) :: unit, capacity
  integer(c_int), intent(out) :: state, length
  character(kind=c_char), intent(out) :: name(capacity)
  character(len=1024) :: path
  logical :: opened, named
  integer :: k
  length = 0
  inquire(unit=unit, opened=opened, named=named)
  state = 0
  if (.not. opened) return
  state = 1
  if (.not. named) return
  state = 2
  inquire(unit=unit, name=path)
  length = min(len_trim(path), capacity)
  do k = 1, length
    name(k) = path(k:k)
  end do
end subroutine zeluser_fortran_unit_state

! Hands every record of a scratch unit, from its start, to the library's unit of the same
! number (zeluser_fortran_scratch_record), as 500-character lines cut to their significant
! length, the relay's own line. With KEEP /= 0 the unit stays connected, emptied, for the
! next call of the same thread; otherwise it is closed and its file deleted.
subroutine zeluser_fortran_drain_scratch(unit, keep) bind(C, name='zeluser_fortran_drain_scratch')
  use iso_c_binding, only: c_int
  use zeluser_fortran_callbacks
  implicit none
  integer(c_int), intent(in) :: unit, keep
  character(len=500) :: line
  character(len=300) :: message
  integer :: status
  rewind(unit)
  do
    read(unit, '(A)', iostat=status, iomsg=message) line
    if (status < 0) exit
    if (status > 0) call zeluser_fortran_failed(unit, message, int(len_trim(message), c_int))
    call zeluser_fortran_scratch_record(unit, line, int(len_trim(line), c_int))
  end do
  if (keep /= 0) then
    rewind(unit)
    endfile(unit)
    rewind(unit)
  else
    close(unit, status='DELETE')
  end if
end subroutine zeluser_fortran_drain_scratch

! The operating system's file descriptor of a connected unit (GNU Fortran's FNUM), for
! reading back what was written there without moving the runtime's position.
subroutine zeluser_fortran_unit_descriptor(unit, descriptor) bind(C, name='zeluser_fortran_unit_descriptor')
  use iso_c_binding, only: c_int
  implicit none
  integer(c_int), intent(in) :: unit
  integer(c_int), intent(out) :: descriptor
  descriptor = fnum(unit)
end subroutine zeluser_fortran_unit_descriptor

! Writes out what the runtime holds for a unit, so that its file has every record.
subroutine zeluser_fortran_flush_unit(unit) bind(C, name='zeluser_fortran_flush_unit')
  use iso_c_binding, only: c_int
  implicit none
  integer(c_int), intent(in) :: unit
  flush(unit)
end subroutine zeluser_fortran_flush_unit

! Empties a scratch unit and positions it at its start. A record left open by a
! non-advancing WRITE is ended first, as REWIND does.
subroutine zeluser_fortran_empty_scratch(unit) bind(C, name='zeluser_fortran_empty_scratch')
  use iso_c_binding, only: c_int
  implicit none
  integer(c_int), intent(in) :: unit
  rewind(unit)
  endfile(unit)
  rewind(unit)
end subroutine zeluser_fortran_empty_scratch

! Writes LENGTH characters as one record, or, with ENDED = 0, as the start of a record
! that stays open (a non-advancing WRITE).
subroutine zeluser_fortran_write_record(unit, line, length, ended) bind(C, name='zeluser_fortran_write_record')
  use iso_c_binding, only: c_int, c_char
  implicit none
  integer(c_int), intent(in) :: unit, length, ended
  character(kind=c_char), intent(in) :: line(length)
  character(len=length) :: record
  integer :: k
  do k = 1, length
    record(k:k) = line(k)
  end do
  if (ended /= 0) then
    write(unit, '(A)') record
  else
    write(unit, '(A)', advance='NO') record
  end if
end subroutine zeluser_fortran_write_record

! The byte offset in its file at which a unit's next record starts (GNU Fortran's FTELL),
! after what the runtime holds for it has gone out.
subroutine zeluser_fortran_tell(unit, offset) bind(C, name='zeluser_fortran_tell')
  use iso_c_binding, only: c_int, c_long_long
  implicit none
  integer(c_int), intent(in) :: unit
  integer(c_long_long), intent(out) :: offset
  flush(unit)
  offset = ftell(unit)
end subroutine zeluser_fortran_tell

! Positions a unit connected for reading at the record that starts at OFFSET, reading
! record after record from the file's start, as the runtime keeps its own account.
subroutine zeluser_fortran_seek_record(unit, offset) bind(C, name='zeluser_fortran_seek_record')
  use iso_c_binding, only: c_int, c_long_long
  implicit none
  integer(c_int), intent(in) :: unit
  integer(c_long_long), intent(in) :: offset
  integer :: status
  rewind(unit)
  do while (ftell(unit) < offset)
    read(unit, '(A)', iostat=status)
    if (status /= 0) exit
  end do
end subroutine zeluser_fortran_seek_record

! Connects a unit anew to the file it is connected to, positioned at its end, for the
! records that follow what another runtime wrote there.
subroutine zeluser_fortran_reopen_at_end(unit) bind(C, name='zeluser_fortran_reopen_at_end')
  use iso_c_binding, only: c_int
  use zeluser_fortran_callbacks
  implicit none
  integer(c_int), intent(in) :: unit
  character(len=1024) :: path
  character(len=300) :: message
  integer :: status
  inquire(unit=unit, name=path)
  close(unit)
  open(unit=unit, file=trim(path), status='OLD', action='READWRITE', form='FORMATTED', &
       access='SEQUENTIAL', position='APPEND', iostat=status, iomsg=message)
  if (status /= 0) call zeluser_fortran_failed(unit, message, int(len_trim(message), c_int))
end subroutine zeluser_fortran_reopen_at_end

! Disconnects a unit if it is connected; a named file is kept.
subroutine zeluser_fortran_disconnect(unit) bind(C, name='zeluser_fortran_disconnect')
  use iso_c_binding, only: c_int
  implicit none
  integer(c_int), intent(in) :: unit
  logical :: opened
  inquire(unit=unit, opened=opened)
  if (opened) close(unit)
end subroutine zeluser_fortran_disconnect

! Writes out what the runtime holds for standard output.
subroutine zeluser_fortran_flush_stdout() bind(C, name='zeluser_fortran_flush_stdout')
  implicit none
  flush(6)
end subroutine zeluser_fortran_flush_stdout

