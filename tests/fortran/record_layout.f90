! The records of the module zeluser as the Fortran compiler lays them out, for the test
! against records.hpp: the size of each record and the offset of its second field.
subroutine zeltest_fortran_record_layout(layout) bind(C, name='zeltest_fortran_record_layout')
  use zeluser
  implicit none
  integer(c_size_t), intent(out) :: layout(8)
  type(zeluser_law_user_var_solid), target :: solid
  type(zeluser_law_user_var_shell), target :: shell
  type(zeluser_starter_user_buffer), target :: buffer
  type(zeluser_interface_failure_buffer), target :: failure
  layout(1) = c_sizeof(solid)
  layout(2) = transfer(c_loc(solid%v), 0_c_intptr_t) - transfer(c_loc(solid), 0_c_intptr_t)
  layout(3) = c_sizeof(shell)
  layout(4) = transfer(c_loc(shell%v), 0_c_intptr_t) - transfer(c_loc(shell), 0_c_intptr_t)
  layout(5) = c_sizeof(buffer)
  layout(6) = transfer(c_loc(buffer%bytes), 0_c_intptr_t) - transfer(c_loc(buffer), 0_c_intptr_t)
  layout(7) = c_sizeof(failure)
  layout(8) = transfer(c_loc(failure%values), 0_c_intptr_t) - transfer(c_loc(failure), 0_c_intptr_t)
end subroutine zeltest_fortran_record_layout
