import { useId, useLayoutEffect, useRef } from 'preact/hooks';

interface ConfirmProps {
  question: string;
  yes: string;
  no: string;
  onYes: () => void;
  onNo: () => void;
}

// A question before an action that cannot be undone, in place of the buttons that asked it. The
// focus moves to the harmless answer, so that a stray Enter does nothing; Escape answers no.
export function Confirm({ question, yes, no, onYes, onNo }: ConfirmProps) {
  const id = useId();
  const harmless = useRef<HTMLButtonElement>(null);
  // Before the browser paints, so the focus is never left on the page's body in between.
  useLayoutEffect(() => {
    harmless.current?.focus();
  }, []);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    onNo();
  };
  return (
    <div class="confirm" role="alertdialog" aria-labelledby={id} onKeyDown={onKeyDown}>
      <p id={id}>{question}</p>
      <div class="actions">
        <button type="button" class="button button--primary" onClick={onYes}>
          {yes}
        </button>
        <button type="button" class="button button--secondary" ref={harmless} onClick={onNo}>
          {no}
        </button>
      </div>
    </div>
  );
}
