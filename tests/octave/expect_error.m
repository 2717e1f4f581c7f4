function expect_error(call, id, text)
%EXPECT_ERROR  Raises an error unless CALL() raises identifier ID with a message ending in TEXT.
%   The host may put the function's name in front of the message, so only its end is compared.
  try
    call();
  catch err
    if ~strcmp(err.identifier, id)
      error('test:mismatch', 'identifier "%s" (%s), expected "%s"', err.identifier, ...
            err.message, id);
    end
    msg = err.message;
    if numel(msg) < numel(text) || ~strcmp(msg(end-numel(text)+1:end), text)
      error('test:mismatch', 'message "%s", expected it to end in "%s"', msg, text);
    end
    return;
  end
  error('test:mismatch', 'no error raised, expected "%s"', id);
end
